/*
 * Draws a capsule button inside the widget, inset by shadowRoom() so the drop shadow fits within
 * the widget's bounds. sizeHint() adds the same margins around the label and padding, so the space
 * laid out and the space painted agree, and hitButton() accepts clicks only inside the capsule
 * shape. The zoom factor z_ is fixed when the button is constructed and scales the padding,
 * shadow, strokes and symbol gap. Disabled and pressed states fade the finished picture through an
 * offscreen layer.
 */
#include "Kit/ChromeButton.h"

#include "Kit/Fonts.h"
#include "Kit/KitHost.h"
#include "Kit/Paint.h"
#include "Kit/Symbols.h"
#include "Kit/Zoom.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
// Between the symbol and the title, in points.
constexpr double symbolGap = 5;
} // namespace

// font_ calls labelSize(), which reads compact_. That works only because compact_ is declared
// before font_, so reordering these fields would break it.
CVChromeButton::CVChromeButton(const QString& text, bool prominent, bool compact, QWidget* parent)
    : QAbstractButton(parent), prominent_(prominent), compact_(compact), font_(cvFont(labelSize(), QFont::Bold)),
      z_(CVZoom::scale())
{
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CVChromeButton::setSymbol(const QString& name)
{
    symbol_ = name;
    // A symbol makes the label wider, so the layout must ask for the size again.
    updateGeometry();
    update();
}

QMarginsF CVChromeButton::shadowRoom() const
{
    // The shadow (radius 3, 2 points down) spills past the capsule; the widget
    // keeps room for it, more below than above.
    return QMarginsF(3, 1, 3, 5) * z_;
}

QRectF CVChromeButton::capsuleRect() const
{
    return QRectF(rect()).marginsRemoved(shadowRoom());
}

QSize CVChromeButton::sizeHint() const
{
    const QFontMetricsF m(font_);
    double w = m.horizontalAdvance(text());
    if (!symbol_.isEmpty())
        w += (Symbols::boxFor(labelSize()) + symbolGap) * z_;
    const QSizeF pad = labelPadding() * z_;
    const QMarginsF room = shadowRoom();
    // For a non-compact button at zoom 1 with no symbol and 40-point text, the width is 40 + 2×16
    // + 3 + 3 = 78.
    return QSize(int(std::ceil(w + 2 * pad.width() + room.left() + room.right())),
                 int(std::ceil(m.height() + 2 * pad.height() + room.top() + room.bottom())));
}

bool CVChromeButton::hitButton(const QPoint& pos) const
{
    // Clicks in the corners outside the rounded ends, or in the shadow margin, do not press the
    // button.
    return CVPaint::capsule(capsuleRect()).contains(QPointF(pos));
}

void CVChromeButton::paintEvent(QPaintEvent*)
{
    // Disabled wins over pressed.
    const double opacity = !isEnabled() ? 0.45 : isDown() ? 0.75 : 1;
    QPainter p(this);
    if (opacity == 1) {
        paintButton(p);
        return;
    }
    // The whole button fades as one, shadow and label included.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        paintButton(lp);
    }
    p.setOpacity(opacity);
    p.drawImage(0, 0, layer);
}

void CVChromeButton::paintButton(QPainter& p) const
{
    const CVKitTheme theme = CRVNKitHost::theme();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = capsuleRect();
    const QPainterPath shape = CVPaint::capsule(r);
    // The shadow is drawn first so the fill covers the part of it under the capsule.
    CVPaint::drawShadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.4f), 3 * z_, QPointF(0, 2 * z_));
    p.fillPath(shape, prominent_
                          ? CVPaint::vertical(r, CVPaint::alpha(theme.accent, 0.95), CVPaint::alpha(theme.accent, 0.6))
                          : CVPaint::vertical(r, CVPaint::grey(0.42), CVPaint::grey(0.16)));
    // A 1-point rim that runs from light at the top to dark at the bottom. A radius of half the
    // height makes it follow the round ends.
    CVPaint::strokeInside(p, r, r.height() / 2, 1 * z_,
                          CVPaint::vertical(r, QColor::fromRgbF(1, 1, 1, 0.55f), QColor::fromRgbF(0, 0, 0, 0.5f)));
    if (hasFocus())
        CVPaint::strokeInside(p, r, r.height() / 2, 2 * z_, CVPaint::alpha(theme.accent, 0.9));

    const QColor ink = prominent_ ? QColor(Qt::white) : theme.text;
    const QFontMetricsF m(font_);
    const double box = Symbols::boxFor(labelSize()) * z_;
    const double labelWidth = m.horizontalAdvance(text()) + (symbol_.isEmpty() ? 0 : box + symbolGap * z_);
    // Symbol, gap and text are centred as one block. The text is then drawn left-aligned from x,
    // in a rect that runs to the capsule's right edge.
    double x = r.center().x() - labelWidth / 2;
    if (!symbol_.isEmpty()) {
        Symbols::paint(p, QRectF(x, r.center().y() - box / 2, box, box), symbol_, ink);
        x += box + symbolGap * z_;
    }
    p.setFont(font_);
    p.setPen(ink);
    p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
