// The screens against a large store: 1,000,000 history rows over 139 days
// (the newest within the last minutes), 200,000 traffic minutes, 100,000
// alerts and 2,000 apps, with 2,000 live connections of 300 apps in the
// monitor. Every shown screen follows every look (every 3 s) and every store
// change, so each must stay well inside a frame's budget.
//
// - DashboardRefresh, LiveRefresh: a refresh after the monitor published;
//   AppsRefresh: after the store announced a change.
// - AppsFollowLook, HistoryFollowLook/<days>: a real look of the 2,000 flows
//   written to the store (not timed), then what the screen does for it: its
//   refresh, and History's reads on its reader thread until the answers are
//   shown. CPU time of every thread of the process.
// - LiveLookUpdate: a look's update of the Live list with 400 drawn rows,
//   repainted as the window shows it (argument 1).
// - BuildScreens: building the Dashboard, Live and Apps with their first
//   refresh.
// - SwitchScreen/<n>: in the window, with 1,000 rules in the store, a switch
//   from the screen before it in the sidebar to this one, up to its first
//   paint, with no look in between. SwitchScreenAfterLook/<n>: the same after
//   a look was published while the screen was out of sight, so it catches up
//   on its way back; CPU time of every thread.
#include "BenchStore.h"

#include "App/AppModel.h"
#include "Base/VellRuntime.h"
#include "Kit/Paint.h"
#include "Kit/Refresh.h"
#include "Look/VellRender.h"
#include "Monitor/NetMonitor.h"
#include "Screens/AppsView.h"
#include "Screens/DashboardView.h"
#include "Screens/HistoryView.h"
#include "Screens/LiveView.h"
#include "Screens/MainWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace {

constexpr int historyRows = 1000000;
constexpr int apps = 2000;
constexpr int liveFlows = 2000;

// A look at the 2,000 live flows of 300 processes at `time`, each flow's
// running byte totals from `bytes(i)`; `ids` gets each process's app.
template <class Bytes>
NetSnapshot liveLook(double time, Bytes bytes, NetMonitor::Identities& ids)
{
    NetSnapshot snapshot(time);
    for (int i = 0; i < liveFlows; ++i) {
        FlowSample f;
        f.proto = i % 3 == 0 ? NetProto::udp : NetProto::tcp;
        f.family = 4;
        f.local = {QStringLiteral("192.168.1.20"), 40000 + i};
        f.remote = {BenchStore::address(i * 7), 443};
        f.iface = QStringLiteral("en0");
        f.pid = 1000 + i % 300;
        f.process = QStringLiteral("app%1").arg(i % 300);
        std::tie(f.bytesIn, f.bytesOut) = bytes(i);
        snapshot.flows.append(f);
        const QString key = QStringLiteral("com.example.app%1").arg(i % 300);
        // Apps with a file on disk, so icons are looked up as on a real machine.
        ids.insert(NetMonitor::processKey(f.pid, f.process),
                   {key, QStringLiteral("Example App %1").arg(i % 300), QStringLiteral("/usr/bin/env"), key, false});
    }
    return snapshot;
}

// The store, the model and a monitor holding 2,000 live connections, built
// once for the whole run.
struct World {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/pm-bench-XXXXXX")};
    std::shared_ptr<VellStore> store;
    AppModel model;
    NetMonitor monitor;
    double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    qint64 looks = 0;

    World()
    {
        VellRuntime::setTesting(true);
        store = std::make_shared<VellStore>(dir.filePath(QStringLiteral("screens.sqlite")));
        BenchStore::fill(*store, historyRows, apps, now);
        store->db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        VellStore::setShared(store);
        look();
        look();
    }

    // The next look: every flow again with more bytes, so every rate changes.
    void look() { look(monitor); }
    void look(NetMonitor& into)
    {
        ++looks;
        NetMonitor::Identities ids;
        const NetSnapshot snapshot = liveLook(
            now + 3.0 * double(looks),
            [this](int i) {
                return std::pair<qint64, qint64>(looks * (1000 + (i * 37 + looks * 11) % 5000),
                                                 looks * (200 + (i * 13) % 900));
            },
            ids);
        into.ingest(snapshot, ids, *store);
    }
};

// The world and the window live until main() ends them, before the
// application object goes: widgets must not outlive it.
std::unique_ptr<World> theWorld;

World& world()
{
    if (!theWorld)
        theWorld = std::make_unique<World>();
    return *theWorld;
}

// A refresh as a publish causes it: the change signal, then the refresh.
template <class Signal>
void refreshAfter(benchmark::State& state, QWidget& view, Signal publish)
{
    view.resize(1160, 900);
    RefreshScheduler::flushAll();
    for (auto _ : state) {
        publish();
        RefreshScheduler::flushAll();
    }
}

void BM_DashboardRefresh(benchmark::State& state)
{
    World& w = world();
    DashboardView view(w.model, w.monitor, *w.store);
    refreshAfter(state, view, [&] { Q_EMIT w.monitor.liveChanged(); });
}
BENCHMARK(BM_DashboardRefresh)->Unit(benchmark::kMillisecond);

void BM_LiveRefresh(benchmark::State& state)
{
    World& w = world();
    LiveView view(w.model, w.monitor);
    refreshAfter(state, view, [&] { Q_EMIT w.monitor.liveChanged(); });
}
BENCHMARK(BM_LiveRefresh)->Unit(benchmark::kMillisecond);

void BM_AppsRefresh(benchmark::State& state)
{
    World& w = world();
    AppsView view(w.model, w.monitor, *w.store);
    refreshAfter(state, view, [&] { Q_EMIT w.store->revisionChanged(w.store->revision()); });
}
BENCHMARK(BM_AppsRefresh)->Unit(benchmark::kMillisecond);

// Every app the look saw moved its bytes and its last sighting: the rows in
// view show the new figures.
void BM_AppsFollowLook(benchmark::State& state)
{
    World& w = world();
    AppsView view(w.model, w.monitor, *w.store);
    view.resize(1160, 900);
    view.show();
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        w.look();
        state.ResumeTiming();
        RefreshScheduler::flushAll();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_AppsFollowLook)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The History screen on a period while looks come: per look its refresh, the
// reads it asks on its reader thread, and the answers put on the screen
// (counter whole: looks whose answers read the period whole, which only the
// first should).
void BM_HistoryFollowLook(benchmark::State& state)
{
    World& w = world();
    HistoryView view(w.model, w.monitor, w.store);
    view.setClock([&w] { return w.now + 3.0 * double(w.looks); });
    view.setRange(int(state.range(0)));
    view.resize(1160, 900);
    view.show();
    // The refresh, its answers, and the asks again that looks during a read
    // make.
    const auto answered = [&] {
        for (RefreshScheduler::flushAll(); view.isReading(); RefreshScheduler::flushAll()) {
            while (view.isReading()) {
                QThread::usleep(200);
                QCoreApplication::processEvents();
            }
        }
        QCoreApplication::processEvents();
    };
    answered();
    for (auto _ : state) {
        state.PauseTiming();
        w.look();
        state.ResumeTiming();
        answered();
    }
    state.counters["rows"] = double(view.rows().size());
}
BENCHMARK(BM_HistoryFollowLook)
    ->Arg(1)
    ->Arg(7)
    ->Arg(30)
    ->Arg(0)
    ->ArgName("days")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// A new look reaching the Live list (every rate differs, and which 400 of the
// 2,000 are busiest changes): the refresh that updates the 400 drawn rows
// (argument 0), and with it the window's repaint of what changed on screen
// (argument 1).
void BM_LiveLookUpdate(benchmark::State& state)
{
    World& w = world();
    LiveView view(w.model, w.monitor);
    view.resize(1160, 900);
    view.show();
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        w.look();
        state.ResumeTiming();
        RefreshScheduler::flushAll();
        if (state.range(0))
            QCoreApplication::processEvents();
    }
    state.counters["rows"] = double(view.rows().size());
}
BENCHMARK(BM_LiveLookUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Building each screen with its first refresh: what switching to it costs.
void BM_BuildScreens(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        std::unique_ptr<QWidget> view;
        switch (state.range(0)) {
        case 0: view = std::make_unique<DashboardView>(w.model, w.monitor, *w.store); break;
        case 1: view = std::make_unique<LiveView>(w.model, w.monitor); break;
        default: view = std::make_unique<AppsView>(w.model, *w.store); break;
        }
        view->resize(1160, 900);
        RefreshScheduler::flushAll();
    }
}
BENCHMARK(BM_BuildScreens)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The window as the user has it: every screen on the shared model, monitor
// and store, the monitor holding the 2,000 live flows and the store 1,000
// rules besides the rest.
struct Window {
    QWidget root;
    MainWindow* main;

    Window()
    {
        World& w = world();
        for (int i = 0; i < 1000; ++i) {
            Rule r;
            r.appKey = QStringLiteral("com.example.app%1").arg(i % apps);
            r.appName = QStringLiteral("Example App %1").arg(i % apps);
            r.host = QStringLiteral("host%1.example.com").arg(i);
            r.action = RuleAction(i % 3);
            w.store->save(r);
        }
        for (int look = 1; look <= 2; ++look) {
            NetMonitor::Identities ids;
            const NetSnapshot snapshot = liveLook(
                w.now + 3.0 * look,
                [look](int i) {
                    return std::pair<qint64, qint64>(look * (1000 + i * 37 % 5000), look * (200 + i * 13 % 900));
                },
                ids);
            NetMonitor::shared().ingest(snapshot, ids, *w.store);
        }
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        AppModel::shared().setScreen(Screen::dashboard);
        double start = cpuMs();
        main = new MainWindow;
        layout->addWidget(main);
        root.resize(1400, 860);
        root.show();
        while (!root.windowHandle() || !root.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settle();
        firstBuild[Screen::dashboard] = cpuMs() - start;
        blurredMB[Screen::dashboard] = double(CVPaint::cachedBytes()) / (1 << 20);
        // Each screen's first showing builds it, from the Dashboard.
        for (Screen screen : Screens::allCases) {
            if (screen == Screen::dashboard)
                continue;
            start = cpuMs();
            AppModel::shared().setScreen(screen);
            settle();
            firstBuild[screen] = cpuMs() - start;
            blurredMB[screen] = double(CVPaint::cachedBytes()) / (1 << 20);
            AppModel::shared().setScreen(Screen::dashboard);
            settle();
        }
    }

    // The window with its first screen, and each first switch to a screen.
    std::map<Screen, double> firstBuild;
    // The blurred layers cached once the screen was first drawn (all
    // screens drawn so far, in sidebar order).
    std::map<Screen, double> blurredMB;

    // The event-loop turns that follow a switch: refreshes, layouts and the
    // window's paint.
    void settle()
    {
        RefreshScheduler::flushAll();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

std::unique_ptr<Window> theWindow;

Window& window()
{
    if (!theWindow)
        theWindow = std::make_unique<Window>();
    return *theWindow;
}

// A screen switch as the user makes it, from the screen before it in the
// sidebar to this one's first paint, the screen built before (counter
// first_ms: what its first showing cost, from the Dashboard).
void BM_SwitchScreen(benchmark::State& state)
{
    Window& w = window();
    const Screen screen = Screens::allCases[size_t(state.range(0))];
    const Screen other = Screens::allCases[size_t(state.range(0) + 8) % 9];
    AppModel& model = AppModel::shared();
    model.setScreen(other);
    w.settle();
    state.counters["first_ms"] = w.firstBuild[screen];
    state.counters["blurred_mb"] = w.blurredMB[screen];
    for (auto _ : state) {
        state.PauseTiming();
        model.setScreen(other);
        w.settle();
        state.ResumeTiming();
        model.setScreen(screen);
        w.settle();
    }
}
BENCHMARK(BM_SwitchScreen)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// The same switch after a look was published while the screen was away: the
// screen catches up once, before it paints.
void BM_SwitchScreenAfterLook(benchmark::State& state)
{
    Window& w = window();
    World& world_ = world();
    const Screen screen = Screens::allCases[size_t(state.range(0))];
    const Screen other = Screens::allCases[size_t(state.range(0) + 8) % 9];
    AppModel& model = AppModel::shared();
    for (auto _ : state) {
        state.PauseTiming();
        model.setScreen(other);
        w.settle();
        world_.look(NetMonitor::shared());
        w.settle();
        state.ResumeTiming();
        model.setScreen(screen);
        w.settle();
    }
}
BENCHMARK(BM_SwitchScreenAfterLook)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Europe/Amsterdam", 1);
    tzset();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWindow.reset();
    theWorld.reset();
    return 0;
}
