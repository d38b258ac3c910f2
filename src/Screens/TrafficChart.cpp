/*
 * Paints a stacked bar chart of traffic buckets, in megabytes against time. setData snaps the time
 * axis to whole buckets and keeps the points; plot() works out the drawing area and the megabyte
 * value at its top from the label font and the largest bucket total; barRect maps a bucket's time
 * and byte count into that area. paintEvent works out the plot once, then draws the value grid and
 * labels, the time grid and labels, the bars clipped to the area, and the empty text only once
 * setData has been called with no points. forget returns to the state before any data.
 */
#include "Screens/TrafficChart.h"

#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"
#include "Screens/ChartAxes.h"
#include "Screens/HistoryPlan.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// In points: cvPx turns it into the fixed pixel height.
constexpr double chartHeight = 200;
// 1024 × 1024: bar heights, the axis top and the value labels all count megabytes in this unit.
constexpr double megabyte = 1048576.0;
// Of each bucket's width, the share a bar covers.
constexpr double barShare = 0.8;

} // namespace

TrafficChart::TrafficChart(QWidget* parent)
    : QWidget(parent), labelFont_(cvFont(10)), emptyFont_(cvFont(12)), z_(CVZoom::scale())
{
    // Only the width follows the layout; the height is fixed below.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(cvPx(chartHeight));
}

QSize TrafficChart::sizeHint() const
{
    return QSize(cvPx(400), cvPx(chartHeight));
}

QSize TrafficChart::minimumSizeHint() const
{
    return QSize(cvPx(120), cvPx(chartHeight));
}

void TrafficChart::setData(const QList<TrafficPoint>& points, double from, double to, qint64 bucketMinutes)
{
    // A width of zero or fewer minutes is raised to one minute, so no span below is zero. Example:
    // 15 minutes gives 900 seconds.
    bucketSeconds_ = double(std::max<qint64>(bucketMinutes, 1)) * 60.0;
    // The store's buckets are whole multiples of their width since 1970: the
    // axis runs from the start of the first bucket to the end of the last.
    start_ = std::floor(from / bucketSeconds_) * bucketSeconds_;
    // At least one bucket wide, even when `to` is on or before the first bucket's start. Example:
    // from = to = 900 with 900-second buckets: start 900, ceil gives 900, so end becomes 1800.
    end_ = std::max(std::ceil(to / bucketSeconds_) * bucketSeconds_, start_ + bucketSeconds_);
    points_ = points;
    // Set even for an empty list, so paintEvent then shows the no-traffic text.
    given_ = true;
    update();
}

void TrafficChart::forget()
{
    points_.clear();
    given_ = false;
    update();
}

double TrafficChart::topMegabytes() const
{
    double most = 0;
    for (const TrafficPoint& p : points_)
        most = std::max(most, double(p.total()) / megabyte);
    // With no points `most` stays 0. The result is the last tick for the largest total, so the
    // highest grid line sits at the top of the area.
    return ChartAxes::valueTicks(most).values.last();
}

TrafficChart::Plot TrafficChart::plot() const
{
    const QFontMetricsF m(labelFont_);
    // The ticks are taken again for that top value, and the plot's top is the last of them.
    const ChartAxes::Ticks ticks = ChartAxes::valueTicks(topMegabytes());
    // Starts from the width of "MB" so the unit heading above the labels fits too.
    double labelWidth = m.horizontalAdvance(QStringLiteral("MB"));
    for (double v : ticks.values)
        labelWidth = std::max(labelWidth, m.horizontalAdvance(ChartAxes::valueLabel(v, ticks.decimals)));
    // Value labels at the trailing edge, time labels below, "MB" above them.
    const double top = m.height() + 4 * z_;
    // Clamped to at least 1 pixel each way, so a very small widget still gives a positive area.
    // Example: width 400, labels 30 wide, zoom 1: the area is 364 wide.
    const QRectF area(0, top, std::max(1.0, width() - labelWidth - 6 * z_),
                      std::max(1.0, height() - top - m.height() - 4 * z_));
    return {area, ticks.values.last()};
}

QRectF TrafficChart::barRect(double time, ByteSums::Sum bytes) const
{
    // For tests: the plot is worked out afresh on each call.
    return barRect(plot(), time, bytes);
}

QRectF TrafficChart::barRect(const Plot& pl, double time, ByteSums::Sum bytes) const
{
    const double span = end_ - start_;
    // Example: axis 0 to 3600 s, 900-second buckets, area 400 wide from 0: the bucket at 900
    // starts at x 100, its slot is 100 wide, the bar 80 wide and placed at 110.
    const double x = pl.area.left() + (time - start_) / span * pl.area.width();
    // At least 1 pixel, so buckets narrower than a pixel still show.
    const double w = std::max(1.0, bucketSeconds_ / span * pl.area.width() * barShare);
    // Zero bytes give a zero height: the empty rectangle the header speaks of.
    const double h = double(bytes) / megabyte / pl.top * pl.area.height();
    return QRectF(x + (bucketSeconds_ / span * pl.area.width() - w) / 2, pl.area.bottom() - h, w, h);
}

void TrafficChart::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    QPainter p(this);
    // Worked out once here and passed to every barRect call, since plot() scans all points.
    const Plot pl = plot();
    const QRectF area = pl.area;
    const QFontMetricsF m(labelFont_);
    const QColor grid = CVPaint::alpha(Qt::white, 0.08);
    p.setFont(labelFont_);

    // Value marks: grid lines across, labels at the trailing edge.
    const ChartAxes::Ticks values = ChartAxes::valueTicks(topMegabytes());
    for (double v : values.values) {
        // Rounded and moved by half a pixel onto a pixel centre; the one-pixel fill below then
        // covers exactly one row.
        const double y = std::round(area.bottom() - v / pl.top * area.height()) + 0.5;
        // Filled rather than stroked: the raster engine hands a thin line's
        // one-pixel pieces to its worker threads in batches, a dozen wakeups
        // for each line across, on every look.
        const double left = std::floor(area.left());
        p.fillRect(QRectF(left, y - 0.5, std::floor(area.right()) - left + 1, 1), grid);
        p.setPen(pal.dim());
        p.drawText(QRectF(area.right() + 6 * z_, y - m.height() / 2, width(), m.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, ChartAxes::valueLabel(v, values.decimals));
    }
    // The "MB" heading sits in the band above the area, over the value labels.
    p.drawText(QRectF(area.right() + 6 * z_, 0, width(), m.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("MB"));

    // Time marks: grid lines down, labels centred under them (kept inside).
    const int room = std::max(2, int(area.width() / (m.horizontalAdvance(QStringLiteral("00 Xxx")) * 1.8)));
    const ChartAxes::TimeTicks times = ChartAxes::timeTicks(start_, end_, room);
    QList<double> columns;
    for (double t : times.times)
        columns.append(std::round(area.left() + (t - start_) / (end_ - start_) * area.width()) + 0.5);
    p.setPen(QPen(grid, 1));
    CVPaint::paintInBands(p, area.adjusted(-1, -1, 1, 1), [&] {
        for (double x : columns)
            p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    });
    for (qsizetype i = 0; i < times.times.size(); ++i) {
        const double t = times.times[i], x = columns[i];
        const QString label = ChartAxes::timeLabel(t, times.step);
        const double w = m.horizontalAdvance(label);
        // Keeps each label between the left edge and the area's right edge; the inner max keeps
        // the upper bound from falling below 0 when the area is narrower than the label. Example:
        // x 5, label 40 wide: left clamps to 0.
        const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, area.right() - w));
        p.setPen(pal.dim());
        p.drawText(QRectF(left, area.bottom() + 4 * z_, w + 1, m.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }

    // The bars, incoming first with outgoing stacked on top.
    p.setPen(Qt::NoPen);
    // Keeps any part of a bar outside the area off the labels.
    p.setClipRect(area);
    const QColor in = pal.incoming(), out = pal.outgoing();
    for (const TrafficPoint& point : points_) {
        // Example: total 3 MB, incoming 1 MB, top 4 MB, area 200 high: the whole bar is 150 high
        // and the lower 50, so the outgoing part is the 100 above it.
        const QRectF whole = barRect(pl, point.time, point.total());
        const QRectF lower = barRect(pl, point.time, point.bytesIn);
        p.fillRect(lower, in);
        p.fillRect(QRectF(whole.left(), whole.top(), whole.width(), whole.height() - lower.height()), out);
    }
    p.setClipping(false);

    // Before the first setData (given_ false) nothing is written, even with no points.
    if (points_.isEmpty() && given_) {
        p.setFont(emptyFont_);
        p.setPen(pal.dim());
        p.drawText(area, Qt::AlignCenter, HistoryPlan::noTraffic);
    }
}
