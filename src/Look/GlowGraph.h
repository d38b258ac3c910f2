#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QLabel;

// A small coloured dot with a glow and a label (the graph's legend, and the
// History chart's).
class LegendDot : public QWidget {
    Q_OBJECT
public:
    LegendDot(const QColor& color, const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setColor(const QColor& color);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    QString text_;
    QFont font_;
    double z_;
};

// The live traffic graph: incoming and outgoing bytes per second over the
// monitor's last 150 looks, two smoothed glowing curves over a faint grid in a
// dark inset box, and a legend with the newest rates and the scale. It keeps
// no state beyond the points it was last given.
class GlowGraph : public QWidget {
    Q_OBJECT
public:
    struct Rate {
        double inRate = 0;
        double outRate = 0;
        friend bool operator==(const Rate&, const Rate&) = default;
    };
    // Formats a rate in bytes per second for the legend.
    using RateText = std::function<QString(double)>;

    // The monitor's capacity: points are always spread over this many slots.
    static constexpr int slotCount = 150;

    explicit GlowGraph(RateText rateText, double height = 170, bool showLegend = true, QWidget* parent = nullptr);

    // Oldest first. Rates that are negative or not finite count as 0; of more
    // than 150 points only the newest 150 are drawn.
    void setPoints(QList<Rate> points);
    // From any list of points with `inRate` and `outRate` members.
    template <class Points>
    void setPointsFrom(const Points& points)
    {
        QList<Rate> rates;
        rates.reserve(qsizetype(points.size()));
        for (const auto& point : points)
            rates.append({double(point.inRate), double(point.outRate)});
        setPoints(std::move(rates));
    }
    const QList<Rate>& points() const { return points_; }

    // The geometry, in canvas coordinates (the box less 8 points each side).
    // The top of the scale: the largest rate, but at least 1024.
    static double scaleTop(const QList<Rate>& points);
    // Point `index` of `count` at `rate`: slot (150 − count + index) of 149
    // across, and the square root of rate ÷ top up from 6 points above the
    // bottom to 8 points below the top.
    static QPointF position(int index, int count, double rate, double top, QSizeF canvas);
    // Through the midpoints of neighbouring points (each earlier point the
    // control point), then a line to the last point.
    static QPainterPath curve(const QList<QPointF>& points);
    // The part of that curve from the end of segment `first` (the first
    // point for 0) to the end of segment `last`.
    static QPainterPath curvePart(const QList<QPointF>& points, qsizetype first, qsizetype last);

    // The legend's texts ("Incoming  …", "Outgoing  …", "Scale top: …").
    QString incomingText() const;
    QString outgoingText() const;
    QString scaleText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintSeries(QPainter& p, QSizeF canvas, bool incoming, const QColor& color, double top) const;
    // The box with its edge and grid, for a box of `size` points.
    const QImage& frame(QSize size, double ratio);
    void updateLegend();

    RateText rateText_;
    QList<Rate> points_;
    double z_;
    double boxHeight_;
    QWidget* box_;
    LegendDot* inDot_ = nullptr;
    LegendDot* outDot_ = nullptr;
    QLabel* scale_ = nullptr;
    QFont waitingFont_;
    QImage frame_;
};
