/*
 * Plots incoming and outgoing rates as two glowing filled curves over a fixed-height rounded box,
 * with an optional legend row beneath showing the latest rates and the scale's top. setPoints
 * keeps the newest slotCount readings, turns unusable rates into 0, and repaints only the box when
 * the list changed. The box and its grid are cached in an image that is rebuilt only for a new
 * size or pixel ratio. Both series share scaleTop's value, position maps each reading on a
 * square-root scale, and curvePart smooths the points with quadratic segments. With fewer than two
 * points a waiting message appears instead.
 */
#include "Look/GlowGraph.h"

#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTransform>
#include <QVBoxLayout>

#include <cmath>

// Legend dot.

LegendDot::LegendDot(const QColor& color, const QString& text, QWidget* parent)
    : QWidget(parent), color_(color), text_(text), font_(cvFont(11.5, QFont::DemiBold)), z_(CVZoom::scale())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LegendDot::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void LegendDot::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

QSize LegendDot::sizeHint() const
{
    const QFontMetricsF m(font_);
    // A 9-point dot, 6 points of space, then the text; as tall as the taller of the dot and the
    // font.
    return QSize(int(std::ceil((9 + 6) * z_ + m.horizontalAdvance(text_))),
                 int(std::ceil(std::max(9 * z_, m.height()))));
}

void LegendDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = 9 * z_;
    QPainterPath dot;
    dot.addEllipse(QRectF(0, (height() - d) / 2, d, d));
    // The shadow in the dot's own colour makes the glow around it.
    CVPaint::drawShadow(p, dot, color_, 4 * z_);
    p.fillPath(dot, color_);
    p.setFont(font_);
    p.setPen(VellColors().text());
    p.drawText(QRectF(d + 6 * z_, 0, width() - d - 6 * z_, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

// Graph.

namespace {

// The canvas sits this far inside the box on every side, in points.
constexpr double inset = 8;

double sane(double rate)
{
    // NaN, infinities, zero and negatives all become 0, so they plot on the baseline, never raise
    // the scale top and never reach the square root as a negative.
    return std::isfinite(rate) && rate > 0 ? rate : 0;
}

} // namespace

GlowGraph::GlowGraph(RateText rateText, double height, bool showLegend, QWidget* parent)
    : QWidget(parent), rateText_(std::move(rateText)), z_(CVZoom::scale()), boxHeight_(height), box_(new QWidget(this)),
      waitingFont_(cvFont(12))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(cvPx(6));
    box_->setFixedHeight(cvPx(height));
    column->addWidget(box_);
    if (showLegend) {
        auto* legend = new QHBoxLayout;
        legend->setSpacing(cvPx(16));
        const VellColors pal;
        // The dots start without text; updateLegend at the end of the constructor fills them.
        inDot_ = new LegendDot(pal.incoming(), {}, this);
        outDot_ = new LegendDot(pal.outgoing(), {}, this);
        scale_ = new QLabel(this);
        scale_->setTextFormat(Qt::PlainText);
        scale_->setFont(cvFont(10.5));
        legend->addWidget(inDot_);
        legend->addWidget(outDot_);
        legend->addStretch(1);
        legend->addWidget(scale_);
        column->addLayout(legend);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateLegend();
}

void GlowGraph::setPoints(QList<Rate> points)
{
    // Drops the oldest readings from the front, keeping the last slotCount.
    if (points.size() > slotCount)
        points.remove(0, points.size() - slotCount);
    for (Rate& r : points) {
        r.inRate = sane(r.inRate);
        r.outRate = sane(r.outRate);
    }
    // A quiet machine's full graph is the same picture look after look:
    // redrawing it would cost the box and everything under it for nothing.
    if (points == points_)
        return;
    points_ = std::move(points);
    updateLegend();
    // The legend below redraws itself when its texts change.
    update(box_->geometry());
}

double GlowGraph::scaleTop(const QList<Rate>& points)
{
    double top = points.isEmpty() ? 1 : 0;
    for (const Rate& r : points)
        top = std::max({top, r.inRate, r.outRate});
    // The 1024 floor stops a quiet graph from stretching tiny rates to full height.
    return std::max(top, 1024.0);
}

QPointF GlowGraph::position(int index, int count, double rate, double top, QSizeF canvas)
{
    const double w = canvas.width();
    const double h = canvas.height();
    // Points are right-aligned over slotCount − 1 intervals, so the newest point is always at x =
    // w and a short list starts partway across. y runs from h − 6 at rate 0 up to 8 at the top
    // rate. Example: h = 100 and a rate of a quarter of top give y = 94 − 86 · 0.5 = 51.
    return {(slotCount - count + index) * w / (slotCount - 1), (h - 6) - (h - 14) * std::sqrt(rate / top)};
}

QPainterPath GlowGraph::curve(const QList<QPointF>& points)
{
    return points.isEmpty() ? QPainterPath() : curvePart(points, 0, points.size() - 1);
}

QPainterPath GlowGraph::curvePart(const QList<QPointF>& points, qsizetype first, qsizetype last)
{
    QPainterPath path;
    // A part starting inside the list begins at the midpoint before its first point, where the
    // previous part's last curve ended, so the parts join exactly.
    path.moveTo(first == 0 ? points[0] : (points[first - 1] + points[first]) / 2);
    for (qsizetype i = first + 1; i <= last; ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        // Each input point serves as a control point and the curve passes through the midpoints
        // between neighbours, so of the points themselves only the first and last are touched.
        path.quadTo(a, (a + b) / 2);
    }
    if (last == points.size() - 1)
        path.lineTo(points.last());
    return path;
}

QString GlowGraph::incomingText() const
{
    // An empty list shows a rate of 0.
    return tr("Incoming") + QStringLiteral("  ") + rateText_(points_.isEmpty() ? 0 : points_.last().inRate);
}

QString GlowGraph::outgoingText() const
{
    return tr("Outgoing") + QStringLiteral("  ") + rateText_(points_.isEmpty() ? 0 : points_.last().outRate);
}

QString GlowGraph::scaleText() const
{
    return tr("Scale top: ") + rateText_(scaleTop(points_));
}

void GlowGraph::updateLegend()
{
    // Without a legend the dots are null, and without a formatter there is no text to set, so
    // nothing is done.
    if (!inDot_ || !rateText_)
        return;
    const VellColors pal;
    inDot_->setColor(pal.incoming());
    inDot_->setText(incomingText());
    outDot_->setColor(pal.outgoing());
    outDot_->setText(outgoingText());
    QPalette labelPal = scale_->palette();
    labelPal.setColor(QPalette::WindowText, pal.dim());
    scale_->setPalette(labelPal);
    scale_->setText(scaleText());
}

void GlowGraph::paintSeries(QPainter& p, QSizeF canvas, bool incoming, const QColor& color, double top) const
{
    // Positions are worked out in design points, then scaled to the zoom.
    const QSizeF design = canvas / z_;
    QList<QPointF> pts;
    pts.reserve(points_.size());
    for (qsizetype i = 0; i < points_.size(); ++i) {
        const double rate = incoming ? points_[i].inRate : points_[i].outRate;
        pts.append(position(int(i), int(points_.size()), rate, top, design) * z_);
    }
    const QPainterPath line = curve(pts);

    QPainterPath area = line;
    // Closes the area down to the canvas bottom under the last and first points; paintEvent calls
    // this only with at least two points, so first() and last() exist.
    area.lineTo(pts.last().x(), canvas.height());
    area.lineTo(pts.first().x(), canvas.height());
    area.closeSubpath();
    p.fillPath(area, CVPaint::vertical(QRectF(QPointF(0, 0), canvas), CVPaint::alpha(color, 0.35),
                                       CVPaint::alpha(color, 0.02)));

    // The canvas blur radius is the deviation of the Gaussian.
    CVPaint::drawBlurredStroke(p, line, CVPaint::alpha(color, 0.9), 5 * z_, 6 * z_);

    // Stroked in short parts, each clipped to its own columns of whole
    // pixels: the raster engine's cost for one outline grows with the square
    // of its crossings per pixel row, and a full graph of jumping rates has
    // hundreds. A part reaches one segment into each neighbour's columns, so
    // every pixel comes out as the whole stroke would make it.
    p.save();
    p.setPen(QPen(color, 2 * z_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QTransform toDevice = p.deviceTransform();
    const QTransform toLogical = toDevice.inverted();
    // Rounds a logical x to the nearest device-pixel edge and maps it back, so neighbouring clip
    // rectangles meet on whole pixels with no overlap or gap.
    const auto pixelEdge = [&](double x) {
        return toLogical.map(QPointF(std::round(toDevice.map(QPointF(x, 0)).x()), 0)).x();
    };
    constexpr qsizetype perPart = 8;
    const qsizetype lastPoint = pts.size() - 1;
    // The first clip starts a canvas width to the left and the last reaches twice the width, each
    // spanning three canvas heights from −h, so round caps and the stroke's width are never cut at
    // the outer ends.
    double left = -canvas.width();
    for (qsizetype first = 0; first < lastPoint; first += perPart) {
        // Example with 20 points (lastPoint 19): parts cover 0–8, 8–16 and 16–19, and are drawn
        // over 0–9, 7–17 and 15–19.
        const qsizetype last = std::min(first + perPart, lastPoint);
        // The boundary between two parts is the pixel edge nearest the midpoint of points last − 1
        // and last.
        const double right = last == lastPoint ? 2 * canvas.width()
                                               : pixelEdge((pts[last - 1].x() + pts[last].x()) / 2);
        p.setClipRect(QRectF(left, -canvas.height(), right - left, 3 * canvas.height()));
        // One extra point on each side makes the stroke near each clip's edges identical to the
        // whole curve's; the clip trims the overlap.
        p.drawPath(curvePart(pts, std::max<qsizetype>(first - 1, 0), std::min(last + 1, lastPoint)));
        left = right;
    }
    p.restore();

    const double d = 8 * z_;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(pts.last().x() - d / 2, pts.last().y() - d / 2, d, d));
}

const QImage& GlowGraph::frame(QSize size, double ratio)
{
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    // A zero-sized box empties the cache and draws nothing.
    if (pixels.isEmpty())
        return frame_ = QImage();
    // The zoom is fixed at construction, so size and ratio are the only keys the image needs.
    if (frame_.size() == pixels && frame_.devicePixelRatio() == ratio)
        return frame_;
    frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    frame_.setDevicePixelRatio(ratio);
    frame_.fill(Qt::transparent);
    QPainter p(&frame_);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), QSizeF(size));
    p.fillPath(CVPaint::rounded(box, 16 * z_),
               CVPaint::vertical(box, QColor::fromRgbF(0, 0, 0, 0.55f), QColor::fromRgbF(0, 0, 0, 0.25f)));
    CVPaint::strokeInside(p, box, 16 * z_, 1 * z_,
                          CVPaint::vertical(box, QColor::fromRgbF(0, 0, 0, 0.7f), QColor::fromRgbF(1, 1, 1, 0.18f)));
    const QRectF canvas = box.adjusted(inset * z_, inset * z_, -inset * z_, -inset * z_);
    p.translate(canvas.topLeft());
    const double w = canvas.width();
    const double h = canvas.height();
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.06f), 1 * z_));
    // Three horizontal lines at quarter heights, then nine vertical lines at tenths of the width.
    for (int k = 1; k <= 3; ++k)
        p.drawLine(QPointF(0, k * h * 0.25), QPointF(w, k * h * 0.25));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.04f), 1 * z_));
    for (int k = 1; k <= 9; ++k)
        p.drawLine(QPointF(k * w / 10, 0), QPointF(k * w / 10, h));
    return frame_;
}

void GlowGraph::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The box and its grid change only with the size: laid over the widget
    // as one image, they are one blend a look instead of fourteen, each of
    // which the raster engine would spread over its thread pool (a tall
    // translucent line costs more in wakeups than in pixels).
    const QRectF box = box_->geometry();
    p.drawImage(box.topLeft(), frame(box_->size(), devicePixelRatioF()));

    const QRectF canvas = box.adjusted(inset * z_, inset * z_, -inset * z_, -inset * z_);
    p.save();
    p.translate(canvas.topLeft());

    // Both series share one top so their heights compare directly.
    if (points_.size() >= 2) {
        const double top = scaleTop(points_);
        // Outgoing goes first, so the incoming curve lies over it.
        paintSeries(p, canvas.size(), false, pal.outgoing(), top);
        paintSeries(p, canvas.size(), true, pal.incoming(), top);
    }
    p.restore();

    if (points_.size() < 2) {
        p.setFont(waitingFont_);
        p.setPen(pal.dim());
        p.drawText(box, Qt::AlignCenter, tr("Waiting for the first readings\u2026"));
    }
}
