// Times one paint of the live traffic graph as the Dashboard shows it
// (1,100 by 170 points), holding `points` looks. `jumping`: rates that jump
// from look to look; otherwise one steady rate, the flat line of a machine
// moving data at a constant speed. A full graph is what every look paints
// after its first seven and a half minutes. CPU time of every thread: the
// raster engine spreads large fills over its pool.
#include "Look/GlowGraph.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_GraphPaint(benchmark::State& state)
{
    GlowGraph graph([](double rate) { return QString::number(rate); });
    graph.resize(1100, 200);
    QRandomGenerator random(7);
    QList<GlowGraph::Rate> points;
    const bool jumping = state.range(1) != 0;
    for (int i = 0; i < state.range(0); ++i)
        points.append(jumping ? GlowGraph::Rate{random.bounded(2e6), random.bounded(4e5)} : GlowGraph::Rate{8e5, 8e5});
    QImage target(graph.size(), QImage::Format_ARGB32_Premultiplied);
    int k = 0;
    for (auto _ : state) {
        // A new last point each time, as after a look.
        points.last().inRate = jumping ? double(++k % 97) * 1e4 : 8e5 + double(++k % 2);
        graph.setPoints(points);
        target.fill(Qt::black);
        graph.render(&target);
    }
}
BENCHMARK(BM_GraphPaint)
    ->Args({20, 1})
    ->Args({150, 1})
    ->Args({150, 0})
    ->ArgNames({"points", "jumping"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
