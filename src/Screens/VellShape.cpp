/*
 * Builds the badge outline as a path laid out in a unit square and stretched into a rectangle, and
 * paints the emblem from it: a shadow, a metallic rim, an accent face inset by 7 % of the side,
 * and a pulse line drawn as a blurred glow with a sharp stroke over it. The static paint is shared
 * by the widget's paintEvent and by icon(), which renders it into pixmaps of several sizes.
 */
#include "Screens/VellShape.h"

#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// The shadow's room around the square: radius 3 and 2 points down.
constexpr double shadowRoom = 5;

} // namespace

QPainterPath VellShape::path(const QRectF& rect) const
{
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    // Maps fractions of the inset rectangle to points. Example: rect 0,0,100,100 with no inset:
    // at(1, 0.18) is (100, 18).
    const auto at = [&r](double x, double y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
    QPainterPath path;
    // Four curves, clockwise: top point to right shoulder, down to the bottom point, up to the
    // left shoulder, back to the top.
    path.moveTo(at(0.5, 0));
    path.cubicTo(at(0.7, 0.1), at(0.88, 0.14), at(1, 0.18));
    path.cubicTo(at(1, 0.62), at(0.75, 0.9), at(0.5, 1));
    path.cubicTo(at(0.25, 0.9), at(0, 0.62), at(0, 0.18));
    path.cubicTo(at(0.12, 0.14), at(0.3, 0.1), at(0.5, 0));
    path.closeSubpath();
    return path;
}

VellEmblem::VellEmblem(double size, QWidget* parent) : QWidget(parent), size_(size), z_(CVZoom::scale())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize VellEmblem::sizeHint() const
{
    // Side and shadow room are each rounded up after zooming. Example: size 40, zoom 1.5: side 60,
    // room 8, hint 76 × 76.
    const int side = int(std::ceil(size_ * z_));
    const int room = int(std::ceil(shadowRoom * z_));
    return QSize(side + 2 * room, side + 2 * room);
}

void VellEmblem::paint(QPainter& p, QPointF origin, double s, double z)
{
    const VellColors pal;
    const QRectF square(origin, QSizeF(s, s));
    const QPainterPath rim = VellShape().path(square);

    // Drawn first so the rim covers it; radius 3 and offset 2 down, both times z.
    CVPaint::drawShadow(p, rim, CVPaint::alpha(Qt::black, 0.5), 3 * z, QPointF(0, 2 * z));

    QLinearGradient metal(square.topLeft(), square.bottomLeft());
    metal.setColorAt(0, CVPaint::grey(0.92));
    metal.setColorAt(0.5, CVPaint::grey(0.45));
    metal.setColorAt(1, CVPaint::grey(0.85));
    p.fillPath(rim, metal);

    // The face's gradient rectangle shrinks by the same 0.07 × s, so the gradient spans the face.
    const QPainterPath face = VellShape().insetBy(0.07 * s).path(square);
    p.fillPath(face, CVPaint::vertical(square.adjusted(0.07 * s, 0.07 * s, -0.07 * s, -0.07 * s),
                                       CVPaint::alpha(pal.accent(), 0.95), CVPaint::alpha(Qt::black, 0.85)));

    static constexpr QPointF trace[] = {{0.22, 0.52}, {0.38, 0.52}, {0.45, 0.34},
                                        {0.55, 0.68}, {0.62, 0.48}, {0.78, 0.48}};
    QPainterPath pulse;
    pulse.moveTo(origin + trace[0] * s);
    for (const QPointF& point : trace)
        pulse.lineTo(origin + point * s);
    // The glow: radius 0.08 × s, a deviation of half that.
    CVPaint::drawBlurredStroke(p, pulse, pal.incoming(), 0.06 * s, 0.04 * s);
    QPen pen(pal.incoming(), 0.06 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.strokePath(pulse, pen);
}

QIcon VellEmblem::icon()
{
    QIcon icon;
    // One pixmap per size, each drawn at its own size rather than scaled from another.
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Room for the shadow, which falls below the badge.
        paint(p, QPointF(0.08 * side, 0.05 * side), 0.84 * side, side / 64.0);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void VellEmblem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size_ * z_;
    // Centres the square in the widget, leaving the shadow room that sizeHint added around it.
    paint(p, QPointF((width() - s) / 2, (height() - s) / 2), s, z_);
}
