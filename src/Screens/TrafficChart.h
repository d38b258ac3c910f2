#pragma once

#include "Store/StoreRecords.h"

#include <QFont>
#include <QList>
#include <QWidget>

// The History screen's bar chart: one bar per traffic bucket, placed by its
// time on a time axis, incoming at the bottom and outgoing stacked on it, in
// megabytes. A bucket without traffic leaves a gap. Painted; thousands of
// bars cost no more than a few hundred rectangles.
class TrafficChart : public QWidget {
    Q_OBJECT
public:
    explicit TrafficChart(QWidget* parent = nullptr);

    // The buckets (oldest first) of `bucketMinutes` minutes, drawn on the
    // time axis from `from` to `to` (widened to whole buckets).
    void setData(const QList<TrafficPoint>& points, double from, double to, qint64 bucketMinutes);

    // Back to no data given: an empty chart without the empty text.
    void forget();
    bool isGiven() const { return given_; }

    const QList<TrafficPoint>& points() const { return points_; }
    double axisStart() const { return start_; }
    double axisEnd() const { return end_; }
    // Where a bucket starting at `time` is drawn, in widget coordinates (an
    // empty rectangle for no traffic); for tests.
    QRectF barRect(double time, ByteSums::Sum bytes) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Plot {
        QRectF area;
        double top = 1; // megabytes at the top of the area
    };
    Plot plot() const;
    // The plot is worked out once per paint: it looks at every point.
    QRectF barRect(const Plot& plot, double time, ByteSums::Sum bytes) const;
    double topMegabytes() const;

    QList<TrafficPoint> points_;
    // No data given yet (the first answer is still being read): no empty text.
    bool given_ = false;
    double start_ = 0;
    double end_ = 1;
    double bucketSeconds_ = 900;
    QFont labelFont_;
    QFont emptyFont_;
    double z_;
};
