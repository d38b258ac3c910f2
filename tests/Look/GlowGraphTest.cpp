#include "KitSheet.h"

#include "Look/GlowGraph.h"

#include <QCoreApplication>
#include <QEvent>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using Rate = GlowGraph::Rate;

TEST(GlowGraph, ScaleTop)
{
    const struct {
        QList<Rate> points;
        double top;
    } cases[] = {
        {{}, 1024},
        {{{0, 0}}, 1024},
        {{{500, 1000}, {1023, 2}}, 1024},
        {{{5000, 10}, {10, 7000}}, 7000},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(GlowGraph::scaleTop(c.points), c.top);
}

TEST(GlowGraph, PointPositions)
{
    const QSizeF canvas(298, 154);
    const struct {
        int index;
        int count;
        double rate;
        double x;
        double y;
    } cases[] = {
        // The newest point is always at the right edge; a short history
        // starts part-way across.
        {1, 2, 0, 298, 148},
        {0, 2, 0, 298 - 2, 148},
        {0, 150, 0, 0, 148},
        {149, 150, 1024, 298, 8},
        // A quarter of the top lies halfway up: the square root of the share.
        {10, 150, 256, 20, 78},
        {0, 1, 4096, 298, 8},
    };
    for (const auto& c : cases) {
        const QPointF p = GlowGraph::position(c.index, c.count, c.rate, std::max(1024.0, c.rate), canvas);
        EXPECT_NEAR(p.x(), c.x, 1e-9) << c.index << "/" << c.count;
        EXPECT_NEAR(p.y(), c.y, 1e-9) << c.index << "/" << c.count;
    }
}

TEST(GlowGraph, CurvePassesThroughMidpoints)
{
    // Qt keeps a quadratic as a cubic: control points, then the end point.
    const QPainterPath two = GlowGraph::curve({{0, 10}, {20, 30}});
    ASSERT_EQ(two.elementCount(), 5);
    EXPECT_EQ(QPointF(two.elementAt(3)), QPointF(10, 20));
    EXPECT_TRUE(two.elementAt(4).isLineTo());
    EXPECT_EQ(QPointF(two.elementAt(4)), QPointF(20, 30));
    // With its own start as control point, the first piece is a straight run.
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(two.elementAt(i).y - two.elementAt(i).x, 10, 1e-9);

    const QPainterPath three = GlowGraph::curve({{0, 0}, {10, 10}, {20, 0}});
    ASSERT_EQ(three.elementCount(), 8);
    EXPECT_EQ(QPointF(three.elementAt(3)), QPointF(5, 5));
    EXPECT_EQ(QPointF(three.elementAt(6)), QPointF(15, 5));
    // The second piece is steered by the middle point: its first cubic
    // control point lies two thirds of the way towards it.
    EXPECT_NEAR(three.elementAt(4).x, 5 + (10 - 5) * 2.0 / 3, 1e-9);
    EXPECT_NEAR(three.elementAt(4).y, 5 + (10 - 5) * 2.0 / 3, 1e-9);
    EXPECT_EQ(QPointF(three.elementAt(7)), QPointF(20, 0));
}

TEST(GlowGraph, CurvePartsJoinIntoTheWholeCurve)
{
    QList<QPointF> points;
    for (int i = 0; i < 20; ++i)
        points.append({i * 10.0, (i * 37 % 11) * 3.0});
    const QPainterPath whole = GlowGraph::curve(points);
    // Parts of 8, 8 and 3 segments, each starting where the one before ended.
    QList<QPointF> joined{whole.elementAt(0)};
    for (const auto& [first, last] : {std::pair{0, 8}, {8, 16}, {16, 19}}) {
        const QPainterPath part = GlowGraph::curvePart(points, first, last);
        ASSERT_TRUE(part.elementAt(0).isMoveTo());
        EXPECT_EQ(QPointF(part.elementAt(0)), joined.last()) << first;
        for (int i = 1; i < part.elementCount(); ++i)
            joined.append(part.elementAt(i));
    }
    ASSERT_EQ(joined.size(), whole.elementCount());
    for (int i = 0; i < whole.elementCount(); ++i)
        EXPECT_EQ(joined[i], QPointF(whole.elementAt(i))) << i;
}

TEST(GlowGraph, KeepsTheNewest150SaneRates)
{
    GlowGraph graph(KitSheet::rateText);
    QList<Rate> points;
    for (int i = 0; i < 160; ++i)
        points.append({double(i), 1});
    points.append({std::numeric_limits<double>::quiet_NaN(), -5});
    graph.setPoints(points);
    ASSERT_EQ(graph.points().size(), 150);
    EXPECT_EQ(graph.points().first().inRate, 11);
    EXPECT_EQ(graph.points().last().inRate, 0);
    EXPECT_EQ(graph.points().last().outRate, 0);
    EXPECT_DOUBLE_EQ(GlowGraph::scaleTop(graph.points()), 1024);
}

TEST(GlowGraph, LegendTexts)
{
    GlowGraph graph(KitSheet::rateText);
    EXPECT_EQ(graph.incomingText(), "Incoming  0 bytes/s");
    EXPECT_EQ(graph.outgoingText(), "Outgoing  0 bytes/s");
    EXPECT_EQ(graph.scaleText(), "Scale top: 1.0 KB/s");

    struct Sample {
        double inRate;
        double outRate;
    };
    graph.setPointsFrom(QList<Sample>{{2500, 40}, {300, 9000}});
    EXPECT_EQ(graph.incomingText(), "Incoming  300 bytes/s");
    EXPECT_EQ(graph.outgoingText(), "Outgoing  9.0 KB/s");
    EXPECT_EQ(graph.scaleText(), "Scale top: 9.0 KB/s");

    GlowGraph bare(KitSheet::rateText, 190, false);
    bare.resize(400, bare.sizeHint().height());
    EXPECT_EQ(bare.sizeHint().height(), 190);
}

TEST(GlowGraph, CurvesGlowAndTheGridIsAlwaysDrawn)
{
    GlowGraph graph(KitSheet::rateText, 170, false);
    graph.resize(600, 170);
    const auto draw = [&] {
        QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        graph.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const auto brightness = [](QColor c) { return c.red() + c.green() + c.blue(); };

    // Empty: the grid's first vertical line (a tenth across the canvas).
    const QImage empty = draw();
    const int gridX = 8 + int(std::round(584 / 10.0));
    EXPECT_GT(brightness(empty.pixelColor(gridX, 30)), brightness(empty.pixelColor(gridX + 5, 30)));

    // A flat incoming rate at a quarter of the top lies halfway up the
    // drawable height; its glow reaches well past the 2-point line.
    graph.setPoints(QList<Rate>(150, Rate{256, 0}));
    const QImage lit = draw();
    const int lineY = 8 + 77;
    const int x = 300;
    EXPECT_GT(brightness(lit.pixelColor(x, lineY)), 400);
    const int near = brightness(lit.pixelColor(x, lineY - 7));
    const int far = brightness(lit.pixelColor(x, lineY - 40));
    EXPECT_GT(near, far + 30);
}

namespace {
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
} // namespace

TEST(GlowGraph, RedrawsOnlyWhenALookChangesThePicture)
{
    GlowGraph graph(KitSheet::rateText);
    graph.resize(600, graph.sizeHint().height());
    graph.show();
    QList<Rate> points(150, Rate{0, 0});
    graph.setPoints(points);
    QCoreApplication::processEvents();
    PaintCount count;
    graph.installEventFilter(&count);

    // A full graph of a quiet machine: the next look's points are the same.
    graph.setPoints(points);
    QCoreApplication::processEvents();
    EXPECT_EQ(count.paints, 0);

    points.removeFirst();
    points.append({0, 3});
    graph.setPoints(points);
    QCoreApplication::processEvents();
    EXPECT_GT(count.paints, 0);
    EXPECT_EQ(graph.outgoingText(), "Outgoing  3 bytes/s");
}
