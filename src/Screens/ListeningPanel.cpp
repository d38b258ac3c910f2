/*
 * Shows the apps accepting incoming connections as a panel: a title with the count, an
 * explanation, and one chip per socket. refresh runs at construction and whenever the monitor's
 * listening list changes. It sets the count from every socket but turns only the first chipCap
 * into chip texts. FlowLayoutRows cuts those texts into rows of perRow and keeps one ChipRow per
 * row, reusing the widgets it already has.
 */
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
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One row of chips, each its text on a faint capsule with a faint outline,
// 6 points apart. The row is never re-packed: in a narrow window its last
// chips are cut at the panel's edge rather than widening it.
class ChipRow : public QWidget {
public:
    explicit ChipRow(QWidget* parent) : QWidget(parent), font_(cvFont(10.5, QFont::DemiBold)), z_(CVZoom::scale())
    {
        // An ignored width lets the layout give the row less than sizeHint. That is what lets
        // chips be cut at the edge instead of widening the panel.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setTexts(const QStringList& texts)
    {
        // Unchanged texts skip both the relayout and the repaint.
        if (texts == texts_)
            return;
        texts_ = texts;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(font_);
        double w = 0;
        for (const QString& text : texts_)
            w += chipWidth(m, text) + (w > 0 ? 6 * z_ : 0);
        return QSize(int(std::ceil(w)), int(std::ceil(m.height() + 8 * z_)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font_);
        p.setPen(VellColors().text());
        const QFontMetricsF m(font_);
        double x = 0;
        for (const QString& text : texts_) {
            // Each chip takes the row's full height, so the capsule's ends are half-circles and
            // the outline uses half the height as its radius to match.
            const QRectF chip(x, 0, chipWidth(m, text), height());
            p.fillPath(CVPaint::capsule(chip), QColor::fromRgbF(1, 1, 1, 0.07));
            CVPaint::strokeInside(p, chip, chip.height() / 2, 1 * z_, QColor::fromRgbF(1, 1, 1, 0.12));
            p.drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, text);
            // The next chip starts one gap after this one, the same step sizeHint adds.
            x = chip.right() + 6 * z_;
        }
    }

private:
    // The text's advance plus 18 before zoom; sizeHint and paintEvent both use this, so the hint
    // and the drawing agree.
    double chipWidth(const QFontMetricsF& m, const QString& text) const { return m.horizontalAdvance(text) + 18 * z_; }

    QStringList texts_;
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

// Slices items into groups of perRow; the last group may be shorter, and no items give no rows. If
// perRow were 4, ten items would give 4, 4 and 2.
QList<QStringList> FlowLayoutRows::rows(const QStringList& items)
{
    QList<QStringList> out;
    for (qsizetype i = 0; i < items.size(); i += perRow)
        out.append(items.mid(i, perRow));
    return out;
}

void FlowLayoutRows::setItems(const QStringList& items)
{
    // The same items keep every row widget as it is.
    if (items == items_)
        return;
    items_ = items;
    const QList<QStringList> groups = rows(items);
    // Extra row widgets are deleted from the end and missing ones appended. Rows that stay keep
    // their place and only get new texts.
    while (rowWidgets_.size() > groups.size())
        delete rowWidgets_.takeLast();
    while (rowWidgets_.size() < groups.size()) {
        rowWidgets_.append(new ChipRow(this));
        column_->addWidget(rowWidgets_.last());
    }
    for (qsizetype r = 0; r < groups.size(); ++r)
        static_cast<ChipRow*>(rowWidgets_[r])->setTexts(groups[r]);
}

ListeningPanel::ListeningPanel(NetMonitor* monitor, QWidget* parent)
    : QWidget(parent), monitor_(monitor ? monitor : &NetMonitor::shared()), refresh_(this, [this] { refresh(); })
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new CVPanel(18, 12, this);
    outer->addWidget(panel);
    panel->content()->setSpacing(cvPx(6));
    title_ = new PanelTitle(tr("Apps accepting incoming connections"),
                            QStringLiteral("antenna.radiowaves.left.and.right"), countText(0), panel);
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

// Joins the app name, protocol label and port, and adds the this-Mac-only note when the socket is
// not exposed.
QString ListeningPanel::chipText(const ListeningSocket& socket)
{
    QString text = socket.app.name + QStringLiteral(" · ") + NetProtos::label(socket.proto) + u' ' +
                   QString::number(socket.port);
    if (!socket.exposed())
        text += tr(" (this Mac only)");
    return text;
}

QStringList ListeningPanel::chipTexts(const QList<ListeningSocket>& sockets)
{
    QStringList texts;
    // Only the first chipCap sockets get chips; the rest are counted in the title but not shown.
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
    // The count uses the full list, so it can be larger than the number of chips.
    title_->setTrailing(countText(sockets.size()));
    chips_->setItems(chipTexts(sockets));
}
