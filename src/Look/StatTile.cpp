#include "Look/StatTile.h"

#include "Kit/ElidedText.h"
#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Symbols.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double badgeSide = 38;
// Room around the badge for its glow.
constexpr double glowRoom = 9;

QColor tintOr(const std::optional<QColor>& tint)
{
    return tint ? *tint : VellColors().incoming();
}

} // namespace

// The round badge with its glow; it sits over the tile's top-leading corner
// of the content, reaching into the padding by the glow's room.
class StatBadge : public QWidget {
public:
    StatBadge(const QString& symbol, std::optional<QColor> tint, QWidget* parent)
        : QWidget(parent), symbol_(symbol), tint_(tint), z_(CVZoom::scale())
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const int side = int(std::ceil((badgeSide + 2 * glowRoom) * z_));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor t = tintOr(tint_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double room = glowRoom * z_;
        const QRectF circle(room, room, badgeSide * z_, badgeSide * z_);
        QPainterPath shape;
        shape.addEllipse(circle);
        CVPaint::drawShadow(p, shape, CVPaint::alpha(t, 0.6), 6 * z_);
        p.fillPath(shape, CVPaint::vertical(circle, CVPaint::alpha(t, 0.9), CVPaint::alpha(t, 0.35)));
        CVPaint::strokeInside(p, circle, circle.height() / 2, 1 * z_, QColor::fromRgbF(1, 1, 1, 0.4f));
        const double box = Symbols::boxFor(16) * z_;
        Symbols::paint(p, QRectF(circle.center() - QPointF(box / 2, box / 2), QSizeF(box, box)), symbol_, Qt::white);
    }

private:
    QString symbol_;
    std::optional<QColor> tint_;
    double z_;
};

// One line of text that shrinks down to 60 % of its size to fit, and is cut
// with "…" when even that is too wide.
class FittedText : public QWidget {
public:
    FittedText(const QString& text, const QFont& font, QWidget* parent) : QWidget(parent), text_(text), font_(font)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(QFontMetricsF(font_).height())));
    }
    QString text() const { return text_; }
    void setText(const QString& text)
    {
        // A look sets the same figure again; only a new one is drawn.
        if (text == text_)
            return;
        text_ = text;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        return QSize(int(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_))), height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double full = QFontMetricsF(font_).horizontalAdvance(text_);
        QFont font = font_;
        if (full > width())
            font.setPointSizeF(font_.pointSizeF() * std::max(0.6, width() / full));
        const QFontMetricsF m(font);
        QPainter p(this);
        p.setFont(font);
        p.setPen(VellColors().text());
        // Shrunk text keeps the baseline of the full-size text.
        const double baseline = QFontMetricsF(font_).ascent();
        p.drawText(QPointF(0, baseline), m.elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
    QFont font_;
};

StatTile::StatTile(const QString& title, const QString& value, const QString& symbol, std::optional<QColor> tint,
                   const QString& note, QWidget* parent)
    : CVPanel(18, 14, parent)
{
    // The badge is drawn by its own widget over this room (a layout puts no
    // spacing next to a spacer, so the room includes the 12 points).
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addSpacing(cvPx(badgeSide) + cvPx(12));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(cvPx(2));
    const auto dim = [] { return VellColors().dim(); };
    value_ = new FittedText(value, cvFont(24, QFont::ExtraBold), this);
    texts->addWidget(value_);
    texts->addWidget(new CVElidedText(title, cvFont(11.5, QFont::DemiBold), dim, 2, this));
    note_ = new CVElidedText(note, cvFont(10.5), dim, 2, this);
    note_->setVisible(!note.isEmpty());
    texts->addWidget(note_);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    content()->addLayout(row);

    auto* badge = new StatBadge(symbol, tint, this);
    badge->move(cvPx(14) - cvPx(glowRoom), cvPx(14) - cvPx(glowRoom));
    badge->raise();
    setMinimumHeight(cvPx(14) * 2 + cvPx(badgeSide));
}

void StatTile::setValue(const QString& value)
{
    value_->setText(value);
}

void StatTile::setNote(const QString& note)
{
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

QString StatTile::value() const
{
    return value_->text();
}

QString StatTile::note() const
{
    return note_->text();
}
