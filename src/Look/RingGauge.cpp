/*
 * Paints a square score gauge. The setters store a value and repaint only when it changes.
 * paintEvent draws, in order, the shaded disk with its rim, a dark track circle, the coloured arc
 * that starts at 12 o'clock and runs clockwise with a glow under it, and then the label with the
 * optional sublabel, centred together. colorFor and arcFraction are static, so the choice of
 * colour and the arc length can be checked without a widget; both treat a value that is not finite
 * as 0.
 */
#include "Look/RingGauge.h"

#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <cmath>

namespace {
// NaN and ±infinity become 0, so the comparisons and the clamp below always get a number.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}
} // namespace

RingGauge::RingGauge(double value, const QString& label, const QString& sublabel, double size, QWidget* parent)
    : QWidget(parent), value_(value), label_(label), sublabel_(sublabel), size_(size), z_(CVZoom::scale())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RingGauge::setValue(double value)
{
    // A refresh sets the same values again; only a change is drawn.
    if (value == value_)
        return;
    value_ = value;
    update();
}

void RingGauge::setLabel(const QString& label)
{
    if (label == label_)
        return;
    label_ = label;
    update();
}

void RingGauge::setSublabel(const QString& sublabel)
{
    if (sublabel == sublabel_)
        return;
    sublabel_ = sublabel;
    update();
}

QColor RingGauge::colorFor(double value)
{
    const double v = finiteOrZero(value);
    if (v >= 0.85)
        return QColor::fromRgbF(0.28f, 0.85f, 0.48f);
    if (v >= 0.6)
        return VellColors::systemOrange();
    return QColor::fromRgbF(1.0f, 0.33f, 0.33f);
}

double RingGauge::arcFraction(double value)
{
    // The lower bound keeps a short round-capped arc visible at 0: a value of 0 or NaN gives
    // 0.001, and 1.5 gives 1.
    return std::max(std::min(finiteOrZero(value), 1.0), 0.001);
}

QSize RingGauge::sizeHint() const
{
    // The side is size × zoom rounded: 120 at zoom 1.25 is 150.
    const int side = int(std::lround(size_ * z_));
    return QSize(side, side);
}

void RingGauge::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    const QColor c = colorFor(value_);
    const double s = size_ * z_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, s, s);

    // Disk: lit from the top-leading corner.
    QRadialGradient disk(frame.topLeft(), s);
    // The light stop sits 2 points out from the top-left corner, as a share of the radius: s = 120
    // at zoom 1 gives about 0.017. The min keeps the stop at 1 or below on very small gauges.
    disk.setColorAt(std::min(1.0, 2 * z_ / s), QColor::fromRgbF(1, 1, 1, 0.1f));
    disk.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.45f));
    QPainterPath circle;
    circle.addEllipse(frame);
    p.fillPath(circle, disk);
    // The rim is stroked just inside the circle, light at the top and dark at the bottom.
    CVPaint::strokeInside(p, frame, s / 2, 2 * z_,
                          CVPaint::vertical(frame, QColor::fromRgbF(1, 1, 1, 0.6f), QColor::fromRgbF(0, 0, 0, 0.6f)));

    // Track and arc share one circle, set in from the frame.
    const double inset = s * 0.12;
    // For s = 120, the inset is 14.4 and the stroke is 10.8 thick.
    const double line = s * 0.09;
    const QRectF ring = frame.adjusted(inset, inset, -inset, -inset);
    // Flat caps, since the full track circle has no ends to show.
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.45f), line, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);

    // From 12 o'clock clockwise. Qt's conical gradient runs counter-clockwise
    // from 3 o'clock, so it starts at 90° with its stops mirrored.
    const double fraction = arcFraction(value_);
    QPainterPath arc;
    // In Qt's arc angles 90° is 12 o'clock.
    arc.arcMoveTo(ring, 90);
    // A negative sweep runs clockwise: a value of 0.75 gives −270°, which ends at 3 o'clock.
    arc.arcTo(ring, 90, -360 * fraction);
    QPainterPathStroker stroker;
    stroker.setWidth(line);
    stroker.setCapStyle(Qt::RoundCap);
    // The glow follows the stroked outline, round caps included, so it matches the arc drawn over
    // it.
    CVPaint::drawShadow(p, stroker.createStroke(arc), CVPaint::alpha(c, 0.9), 6 * z_);
    QConicalGradient sweep(frame.center(), 90);
    sweep.setColorAt(0, CVPaint::alpha(c, 0.9));
    sweep.setColorAt(0.5, c);
    sweep.setColorAt(1, CVPaint::alpha(c, 0.6));
    p.setPen(QPen(QBrush(sweep), line, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arc);

    const QFont labelFont = cvFont(size_ * 0.22, QFont::ExtraBold);
    const QFont subFont = cvFont(size_ * 0.085, QFont::Bold);
    const QFontMetricsF lm(labelFont);
    const QFontMetricsF sm(subFont);
    // The label and the sublabel are centred as one block; without a sublabel only the label's
    // height counts.
    const double total = lm.height() + (sublabel_.isEmpty() ? 0 : sm.height());
    double y = (s - total) / 2;
    p.setFont(labelFont);
    p.setPen(pal.text());
    p.drawText(QRectF(0, y, s, lm.height()), Qt::AlignCenter, label_);
    if (!sublabel_.isEmpty()) {
        p.setFont(subFont);
        p.setPen(pal.dim());
        p.drawText(QRectF(0, y + lm.height(), s, sm.height()), Qt::AlignCenter, sublabel_);
    }
}
