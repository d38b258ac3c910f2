// The interface's drawing hot paths: the traffic graph redraws after every
// monitor look (every 3 s) and on every expose, and the whole page repaints
// when the window is zoomed or scrolled.
#include "Kit/Help.h"
#include "Kit/HelpViewer.h"
#include "Kit/Kit.h"
#include "Kit/Panel.h"
#include "Kit/SearchField.h"
#include "Kit/Zoom.h"
#include "Look/GlowGraph.h"
#include "Look/VellHelp.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

QList<GlowGraph::Rate> points(int count, int shift)
{
    QList<GlowGraph::Rate> list;
    for (int i = 0; i < count; ++i)
        list.append({20000 + 15000 * std::sin((i + shift) / 9.0), 8000 + 5000 * std::cos((i + shift) / 7.0)});
    return list;
}

QString rate(double r)
{
    return QString::number(r, 'f', 0);
}

void paint(QWidget& widget, QImage& image)
{
    QPainter p(&image);
    widget.render(&p);
}

// A new look: new curves, so the glow layers are blurred afresh.
void BM_GraphNewLook(benchmark::State& state)
{
    CVZoom::Scope zoom(double(state.range(0)) / 100);
    GlowGraph graph(rate, 190);
    graph.resize(int(1100 * state.range(0) / 100), graph.sizeHint().height());
    QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
    int shift = 0;
    for (auto _ : state) {
        graph.setPoints(points(150, ++shift));
        paint(graph, image);
    }
}
BENCHMARK(BM_GraphNewLook)->Arg(100)->Arg(130)->Arg(200)->Unit(benchmark::kMillisecond);

// An expose with unchanged points: the glow layers come from the cache.
void BM_GraphExpose(benchmark::State& state)
{
    GlowGraph graph(rate, 190);
    graph.resize(1100, graph.sizeHint().height());
    graph.setPoints(points(150, 0));
    QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paint(graph, image);
}
BENCHMARK(BM_GraphExpose)->Unit(benchmark::kMillisecond);

// One paint after a look of a graph holding `points` looks: rates that jump
// from look to look (`jumping` 1), one steady rate, the flat line of a
// machine moving data at a constant speed (0), or a quiet machine's line
// with one burst in it (2). A full graph is what every look paints after its
// first seven and a half minutes. CPU time of every thread: the raster
// engine hands large fills to its thread pool.
void BM_GraphPaint(benchmark::State& state)
{
    GlowGraph graph(rate);
    graph.resize(1100, 200);
    QRandomGenerator random(7);
    QList<GlowGraph::Rate> rates;
    const bool jumping = state.range(1) == 1;
    for (int i = 0; i < state.range(0); ++i) {
        if (state.range(1) == 2)
            rates.append(i == state.range(0) / 2 ? GlowGraph::Rate{3e5, 2e3} : GlowGraph::Rate{0, 0});
        else
            rates.append(jumping ? GlowGraph::Rate{random.bounded(2e6), random.bounded(4e5)}
                                 : GlowGraph::Rate{8e5, 8e5});
    }
    QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
    int k = 0;
    for (auto _ : state) {
        // A new last point each time, as after a look; never one of the few
        // last looks' (their glows are kept).
        ++k;
        rates.last().inRate = state.range(1) == 1   ? double(k % 97) * 1e4
                              : state.range(1) == 2 ? double(k % 97)
                                                    : 8e5 + double(k % 2);
        graph.setPoints(rates);
        image.fill(Qt::black);
        paint(graph, image);
    }
}
BENCHMARK(BM_GraphPaint)
    ->Args({20, 1})
    ->Args({150, 1})
    ->Args({150, 0})
    ->Args({150, 2})
    ->ArgNames({"points", "jumping"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// A page of panels at the main window's size, as a zoomed repaint draws it.
void BM_PanelsPage(benchmark::State& state)
{
    const double z = double(state.range(0)) / 100;
    CVZoom::Scope zoom(z);
    QWidget page;
    for (int i = 0; i < 12; ++i) {
        auto* panel = new CVPanel(20, 16, &page);
        panel->setGeometry(QRect(QPoint(int(20 * z), int((20 + i * 70) * z)), QSize(int(1200 * z), int(60 * z))));
    }
    page.resize(int(1240 * z), int(860 * z));
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paint(page, image);
}
BENCHMARK(BM_PanelsPage)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The help search runs on every keystroke over the whole book (24 pages).
void BM_HelpSearch(benchmark::State& state)
{
    CRVNKit::install(std::nullopt, VellHelp::topics(), {});
    const QStringList queries{"b", "bl", "blo", "block", "block o", "block outgoing", "ipv6", "Ü"};
    qsizetype found = 0;
    for (auto _ : state) {
        for (const QString& q : queries)
            found += CRVNHelp::search(q).size();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * queries.size());
}
BENCHMARK(BM_HelpSearch)->Unit(benchmark::kMicrosecond);

// One keystroke in the help window: search, page choice and the result rows.
void BM_HelpViewerKeystroke(benchmark::State& state)
{
    CRVNKit::install(std::nullopt, VellHelp::topics(), {});
    CRVNHelpViewer viewer(QStringLiteral("rules-how"));
    viewer.resize(860, 600);
    const QStringList texts{"", "s", "st", "ste", "stealth"};
    int i = 0;
    for (auto _ : state)
        viewer.searchField()->setText(texts[i++ % texts.size()]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_HelpViewerKeystroke)->Unit(benchmark::kMicrosecond);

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
