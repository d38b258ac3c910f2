// Times one refresh of the History and Alerts screens against the large
// store: 1,000,000 history rows, 200,000 traffic minutes, 100,000 alerts.
// A refresh runs the screen's queries and pushes the answers into its
// widgets, with the event-loop turn that follows (layout, deletions); the
// window is off screen, so nothing is painted.
//
// A History refresh after a change of the store reads everything again; a
// keystroke in the search field reads only the rows. The History reads run
// on the screen's reader thread (see ReadTimes). "Switch" benchmarks
// alternate between two periods or segments, so every refresh refills the
// table or the list.
#include "BenchStore.h"

#include "App/AppModel.h"
#include "Kit/Kit.h"
#include "Kit/Refresh.h"
#include "Look/VellThemes.h"
#include "Screens/AlertsView.h"
#include "Screens/HistoryPlan.h"
#include "Screens/HistoryView.h"
#include "Store/Exporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

using namespace BenchStore;

std::shared_ptr<VellStore> sharedStore()
{
    static std::shared_ptr<VellStore> store(&storeOfSize(1000000), [](VellStore*) {});
    return store;
}

// The event-loop turn that follows a refresh: layout, deferred deletions and
// the rest of what the refresh posted (left queued, they would pile up and
// make every later post slower than in the running program).
void layOut(QWidget& view)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    benchmark::DoNotOptimize(view.size());
}

template <class View>
std::unique_ptr<View> shownView()
{
    auto view = std::make_unique<View>(AppModel::shared(), sharedStore());
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(1400, 900);
    view->show();
    RefreshScheduler::flushAll();
    layOut(*view);
    return view;
}

const char* const searches[] = {"", "example", "nowhere.test"};

// The main thread's share of History refreshes, and how long their answers
// take. A refresh only asks; the reader's thread reads, and the answers are
// put on the screen in later turns of the event loop. Per refresh, on
// average: "refresh_ms" is the refresh with its turn, "slice_ms" the longest
// turn while the answers came in (the main thread's longest stretch without
// a break, in the thread's own CPU time: on a busy machine a turn may wait
// for a processor, which is no work of the screen's), "answer_ms" the time
// from the refresh to the last answer shown.
class ReadTimes {
public:
    void refreshAndWait(HistoryView& view)
    {
        QElapsedTimer clock;
        clock.start();
        view.refreshNow();
        layOut(view);
        const double refreshed = double(clock.nsecsElapsed());
        double longest = 0;
        while (view.isReading()) {
            QThread::usleep(100);
            const double turn = threadTime();
            QCoreApplication::processEvents();
            layOut(view);
            longest = std::max(longest, threadTime() - turn);
        }
        refresh_ += refreshed;
        slice_ += longest;
        answer_ += double(clock.nsecsElapsed());
        ++runs_;
    }
    void report(benchmark::State& state) const
    {
        state.counters["refresh_ms"] = refresh_ / 1e6 / double(runs_);
        state.counters["slice_ms"] = slice_ / 1e6 / double(runs_);
        state.counters["answer_ms"] = answer_ / 1e6 / double(runs_);
    }

private:
    static double threadTime()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    }
    double refresh_ = 0, slice_ = 0, answer_ = 0;
    int runs_ = 0;
};

std::unique_ptr<HistoryView> historyAt(int range, const QString& search = {})
{
    auto view = shownView<HistoryView>();
    view->setClock([] { return endTime; });
    view->setRange(range);
    view->setSearch(search);
    ReadTimes().refreshAndWait(*view);
    return view;
}

// Args: period (1, 7, 0 = everything), search (index into `searches`). The
// store changed before each: everything is read again.
void BM_HistoryRefresh(benchmark::State& state)
{
    auto view = historyAt(int(state.range(0)), QString::fromLatin1(searches[state.range(1)]));
    ReadTimes times;
    for (auto _ : state) {
        sharedStore()->changed();
        times.refreshAndWait(*view);
    }
    times.report(state);
}
BENCHMARK(BM_HistoryRefresh)
    ->ArgsProduct({{1, 7, 0}, {0, 1, 2}})
    ->ArgNames({"days", "search"})
    ->Unit(benchmark::kMillisecond);

// Typing: two searches in turn, the period's chart and apps kept.
void BM_HistoryTyping(benchmark::State& state)
{
    auto view = historyAt(int(state.range(0)));
    ReadTimes times;
    int i = 0;
    for (auto _ : state) {
        view->setSearch(QString::fromLatin1(++i % 2 ? "tcp" : "udp"));
        times.refreshAndWait(*view);
    }
    times.report(state);
}
BENCHMARK(BM_HistoryTyping)->Arg(1)->Arg(7)->Arg(0)->ArgName("days")->Unit(benchmark::kMillisecond);

// Today and 7 days in turn: the table's 600 rows change every time.
void BM_HistorySwitchPeriod(benchmark::State& state)
{
    auto view = historyAt(1);
    ReadTimes times;
    int range = 1;
    for (auto _ : state) {
        range = range == 1 ? 7 : 1;
        view->setRange(range);
        times.refreshAndWait(*view);
    }
    times.report(state);
}
BENCHMARK(BM_HistorySwitchPeriod)->Unit(benchmark::kMillisecond);

// The parts of an Everything refresh, to see which query dominates.
void BM_HistoryEverythingParts(benchmark::State& state)
{
    VellStore& store = *sharedStore();
    const HistoryPlan::Period period = HistoryPlan::period(0, endTime);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: benchmark::DoNotOptimize(store.firstTrafficMinute(endTime)); break;
        case 1:
            benchmark::DoNotOptimize(store.traffic(*store.firstTrafficMinute(endTime), endTime, period.bucketMinutes));
            break;
        case 2: benchmark::DoNotOptimize(store.topApps(period.from(), endTime, 8)); break;
        case 3: benchmark::DoNotOptimize(store.connections({}, std::nullopt, std::nullopt, std::nullopt, 3000)); break;
        case 4:
            benchmark::DoNotOptimize(store.connections(QStringLiteral("example"), std::nullopt, std::nullopt,
                                                       std::nullopt, 3000));
            break;
        case 5:
            benchmark::DoNotOptimize(store.connections(QStringLiteral("nowhere.test"), std::nullopt, std::nullopt,
                                                       std::nullopt, 3000));
            break;
        }
    }
}
BENCHMARK(BM_HistoryEverythingParts)
    ->DenseRange(0, 5)
    ->ArgName("part") // 0 first minute, 1 chart, 2 top apps, 3 rows, 4 rows "example", 5 rows "nowhere.test"
    ->Unit(benchmark::kMillisecond);

// Args: open only (1) or all (0).
void BM_AlertsRefresh(benchmark::State& state)
{
    auto view = shownView<AlertsView>();
    view->setOnlyOpen(state.range(0) != 0);
    view->refreshNow();
    layOut(*view);
    for (auto _ : state) {
        view->refreshNow();
        layOut(*view);
    }
}
BENCHMARK(BM_AlertsRefresh)->Arg(1)->Arg(0)->ArgName("onlyOpen")->Unit(benchmark::kMillisecond);

// The segments in turn: 800 rows refilled with other alerts each time. The
// counters split the time between the refresh and the event-loop turn.
void BM_AlertsSwitchSegment(benchmark::State& state)
{
    auto view = shownView<AlertsView>();
    bool open = true;
    QElapsedTimer clock;
    double refreshing = 0, layingOut = 0;
    for (auto _ : state) {
        open = !open;
        view->setOnlyOpen(open);
        clock.start();
        view->refreshNow();
        refreshing += double(clock.nsecsElapsed());
        clock.start();
        layOut(*view);
        layingOut += double(clock.nsecsElapsed());
    }
    state.counters["refresh_ms"] = refreshing / 1e6 / double(state.iterations());
    state.counters["turn_ms"] = layingOut / 1e6 / double(state.iterations());
}
BENCHMARK(BM_AlertsSwitchSegment)->Unit(benchmark::kMillisecond);

// The export's read and CSV text of every alert (the file write excluded).
void BM_AlertsExportText(benchmark::State& state)
{
    VellStore& store = *sharedStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(Exporter::alertsCSV(store.alerts(1000000, false)).toUtf8());
}
BENCHMARK(BM_AlertsExportText)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    setenv("TZ", "Europe/Amsterdam", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    CRVNThemes::setDefaultID(VellThemes::titaniumID);
    CRVNKit::install(std::nullopt, {}, VellThemes::extras());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
