#include "Screens/ListeningPanel.h"

#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Panel.h"
#include "Kit/Zoom.h"
#include "Look/PanelTitle.h"
#include "Look/VellColors.h"
#include "Monitor/NetMonitor.h"
#include "Screens/ScreenParts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One chip: the text on a faint capsule with a faint outline.
class Chip : public QWidget {
public:
    explicit Chip(QWidget* parent) : QWidget(parent), font_(cvFont(10.5, QFont::DemiBold)), z_(CVZoom::scale())
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(font_);
        return QSize(int(std::ceil(m.horizontalAdvance(text_) + 18 * z_)), int(std::ceil(m.height() + 8 * z_)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.fillPath(CVPaint::capsule(r), QColor::fromRgbF(1, 1, 1, 0.07));
        CVPaint::strokeInside(p, r, r.height() / 2, 1 * z_, QColor::fromRgbF(1, 1, 1, 0.12));
        p.setFont(font_);
        p.setPen(VellColors().text());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
    }

private:
    QString text_;
    QFont font_;
    double z_;
};

} // namespace

FlowLayoutRows::FlowLayoutRows(const QStringList& items, QWidget* parent) : QWidget(parent)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(cvPx(5));
    setItems(items);
}

QList<QStringList> FlowLayoutRows::rows(const QStringList& items)
{
    QList<QStringList> out;
    for (qsizetype i = 0; i < items.size(); i += perRow)
        out.append(items.mid(i, perRow));
    return out;
}

void FlowLayoutRows::setItems(const QStringList& items)
{
    if (items == items_)
        return;
    items_ = items;
    const QList<QStringList> groups = rows(items);
    while (rowWidgets_.size() > groups.size())
        delete rowWidgets_.takeLast();
    for (qsizetype r = 0; r < groups.size(); ++r) {
        if (r == rowWidgets_.size()) {
            auto* row = new QWidget(this);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(cvPx(6));
            line->addStretch();
            column_->addWidget(row);
            rowWidgets_.append(row);
        }
        QWidget* row = rowWidgets_[r];
        auto* line = static_cast<QHBoxLayout*>(row->layout());
        const QStringList& texts = groups[r];
        // Chips sit before the trailing stretch.
        while (line->count() - 1 > texts.size())
            delete line->takeAt(line->count() - 2)->widget();
        while (line->count() - 1 < texts.size())
            line->insertWidget(line->count() - 1, new Chip(row));
        for (qsizetype i = 0; i < texts.size(); ++i)
            static_cast<Chip*>(line->itemAt(int(i))->widget())->setText(texts[i]);
    }
}

ListeningPanel::ListeningPanel(NetMonitor* monitor, QWidget* parent)
    : QWidget(parent), monitor_(monitor ? monitor : &NetMonitor::shared()), refresh_(this, [this] { refresh(); })
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new CVPanel(18, 12, this);
    outer->addWidget(panel);
    panel->content()->setSpacing(cvPx(6));
    title_ = new PanelTitle(tr("Apps accepting incoming connections"), QStringLiteral("antenna.radiowaves.left.and.right"),
                            countText(0), panel);
    panel->content()->addWidget(title_);
    panel->content()->addWidget(ScreenParts::wrappingText(
        tr("These apps are waiting for other computers to connect to them. The macOS Firewall decides who may "
           "connect (see the macOS Firewall screen)."),
        cvFont(11), VellColors().dim(), panel));
    chips_ = new FlowLayoutRows({}, panel);
    panel->content()->addWidget(chips_);
    refresh_.observe(monitor_, &NetMonitor::listeningChanged);
    refresh();
}

QString ListeningPanel::chipText(const ListeningSocket& socket)
{
    QString text = socket.app.name + QStringLiteral(" · ") + NetProtos::label(socket.proto) + u' '
        + QString::number(socket.port);
    if (!socket.exposed())
        text += tr(" (this Mac only)");
    return text;
}

QStringList ListeningPanel::chipTexts(const QList<ListeningSocket>& sockets)
{
    QStringList texts;
    for (qsizetype i = 0; i < std::min<qsizetype>(sockets.size(), chipCap); ++i)
        texts.append(chipText(sockets[i]));
    return texts;
}

QString ListeningPanel::countText(qsizetype sockets)
{
    return tr("%1 listening").arg(sockets);
}

void ListeningPanel::refresh()
{
    const QList<ListeningSocket>& sockets = monitor_->listening();
    title_->setTrailing(countText(sockets.size()));
    chips_->setItems(chipTexts(sockets));
}
