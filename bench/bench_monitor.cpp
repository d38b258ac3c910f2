// The cost of one look, and of a monitor that is only polling.
//
// Look: 2,000 flows from 500 apps, every flow with new bytes, through the
// ingest and the alert engine, against a store holding 500,000 history rows
// and 100 rules; half the destinations have a host name in the store. The floor writes the same rows (2,000 history
// upserts, 500 app updates, one traffic minute) with statements prepared once, in one transaction. LookOverFloor takes
// the two in turns and reports their ratio.
//
// Idle: a monitor polling every 3 s for 60 s (PM_BENCH_IDLE_SECONDS) while
// its snapshot provider hands back a fixed look of 60 flows; the CPU time of
// the main thread and of the whole process, as a share of one core.
//
// Look cost under churn: 20 simulated minutes of looks every 3 s that each
// bring 600 new destinations (see ChurnDriver.h), after quiet looks that
// fill the traffic graph, taken the way the program takes them: each look
// on the monitor's look thread (the socket table of this machine read, as
// every look reads it, and the processes named), names asked for every new
// destination (seven in ten answered, written to the store and the live
// list), the application model attached, and the whole window shown off
// screen on the Dashboard, after every screen was visited once, repainted
// after every look. The counters are the process's CPU per look (all
// threads) averaged over the first and over the last simulated minute, and
// the same for the main thread alone (main_*): a look must cost the same
// however much history the last hour holds.
//
// Resident memory after churn: the same looks with the whole window drawn,
// resident memory at the end (at most 60 MB).
//
// Name tries: how long one try at saving the queued host names holds the
// window's thread, while writes fail and once they succeed (see there).
#include "ChurnDriver.h"
#include "LookFloor.h"

#include "App/AppModel.h"
#include "Capture/ConnectionSource.h"
#include "Capture/ReverseDNS.h"
#include "Kit/Kit.h"
#include "Kit/Paint.h"
#include "Kit/Refresh.h"
#include "Look/VellThemes.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "Screens/MainWindow.h"
#include "Shared/NetAddress.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

namespace {

constexpr double start = 1719914400;
constexpr int historyRows = 500000;
constexpr int apps = 500;
constexpr int flowsPerLook = 2000;

QString appKey(int a)
{
    return QStringLiteral("com.example.app%1").arg(a);
}
QString processName(int a)
{
    return QStringLiteral("proc%1").arg(a);
}
QString remoteOf(int f)
{
    return QStringLiteral("23.%1.%2.%3").arg(f >> 16 & 255).arg(f >> 8 & 255).arg(f & 255);
}

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<VellStore> store;
    NetMonitor::Identities identities;

    Fixture()
    {
        store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
        SQLiteDB& db = store->db();
        db.transaction([&] {
            LookFloor::fillHistory(db, historyRows, apps, QStringLiteral("com.example.app"), start - 86400);
            for (int a = 0; a < apps; ++a) {
                const AppIdentity app{appKey(a), QStringLiteral("App %1").arg(a), QStringLiteral("/opt/app%1").arg(a),
                                      appKey(a), false};
                store->insertApp(app, AppStatus::learned, start - 90 * 86400);
                identities.insert(NetMonitor::processKey(1000 + a, processName(a)), app);
            }
            // Half the destinations have a remembered name.
            for (int f = 0; f < flowsPerLook; f += 2)
                store->setHostName(remoteOf(f), QStringLiteral("host%1.example.net").arg(f));
            store->setMeta(QStringLiteral("baseline"), QStringLiteral("1"));
        });
        for (int r = 0; r < 100; ++r) {
            Rule rule;
            rule.appKey = r % 2 ? appKey(r) : QStringLiteral("*");
            rule.appName = QStringLiteral("rule app");
            rule.host = r % 3 ? QStringLiteral("*.example.org") : QStringLiteral("198.51.100.0/24");
            rule.port = r % 4 ? std::optional<qint64>(8000 + r) : std::nullopt;
            rule.action = RuleAction(r % 3);
            store->save(rule);
        }
        VellStore::setShared(store);
    }

    // Look number `n`: every flow has moved 1,000 bytes each way since the last.
    static NetSnapshot look(int n, int flows)
    {
        NetSnapshot s(start + 3.0 * n);
        s.source = QStringLiteral("nettop");
        s.flows.reserve(flows);
        for (int f = 0; f < flows; ++f) {
            const int a = f % apps;
            FlowSample flow;
            flow.proto = NetProto::tcp;
            flow.family = 4;
            flow.local = {QStringLiteral("192.168.1.20"), 40000 + f};
            flow.remote = {remoteOf(f), 443};
            flow.iface = QStringLiteral("en0");
            flow.state = QStringLiteral("Established");
            flow.bytesIn = flow.bytesOut = 1000LL * n;
            flow.pid = 1000 + a;
            flow.process = processName(a);
            s.flows.append(flow);
        }
        return s;
    }

    std::unique_ptr<NetMonitor> monitor()
    {
        auto m = std::make_unique<NetMonitor>();
        m->engine().notificationsOn = [] { return false; };
        m->identify = [this](qint32 pid, const QString& name, const QString&) {
            return identities.value(NetMonitor::processKey(pid, name));
        };
        return m;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_IngestLook(benchmark::State& state)
{
    Fixture& f = fixture();
    auto monitor = f.monitor();
    int n = 0;
    monitor->ingest(Fixture::look(n++, flowsPerLook), f.identities, *f.store); // the session's first look
    monitor->ingest(Fixture::look(n++, flowsPerLook), f.identities, *f.store);
    for (auto _ : state) {
        state.PauseTiming();
        const NetSnapshot snapshot = Fixture::look(n++, flowsPerLook);
        state.ResumeTiming();
        const IngestReport report = monitor->ingest(snapshot, f.identities, *f.store);
        if (report.counted != flowsPerLook || !monitor->lastProblem().value_or(QString()).isEmpty())
            state.SkipWithError("the look was not ingested whole");
    }
}

// The same look while another program holds the store's write lock (a
// database shell inside a transaction): the call that takes it in returns
// within 50 ms (goal_ms), its save failed and the look shown all the same.
void BM_LookWhileLocked(benchmark::State& state)
{
    Fixture& f = fixture();
    auto monitor = f.monitor();
    int n = 0;
    monitor->ingest(Fixture::look(n++, flowsPerLook), f.identities, *f.store);
    SQLiteDB other(f.dir.filePath("Portmoor.sqlite"));
    other.exec("BEGIN IMMEDIATE");
    for (auto _ : state) {
        state.PauseTiming();
        const NetSnapshot snapshot = Fixture::look(n++, flowsPerLook);
        state.ResumeTiming();
        monitor->ingest(snapshot, f.identities, *f.store);
        if (!monitor->lastProblem().value_or(QString()).endsWith(u"database is locked") ||
            monitor->live().size() != flowsPerLook)
            state.SkipWithError("the look's save did not fail on the lock, or the look was not shown");
    }
    other.exec("ROLLBACK");
    state.counters["goal_ms"] = 50;
}

LookFloor floorOf(Fixture& f)
{
    QList<LookFloor::Flow> flows;
    for (const auto& flow : Fixture::look(1, flowsPerLook).flows)
        flows.append({appKey(flow.pid - 1000).toUtf8(), flow.remote.address.toUtf8(),
                      f.store->cachedHost(flow.remote.address).value_or(QString()).toUtf8(), *flow.local.port});
    return LookFloor(f.store->db().handle(), flows);
}

void BM_FloorUpserts(benchmark::State& state)
{
    LookFloor floor = floorOf(fixture());
    int n = 1000;
    for (auto _ : state)
        floor.write(start + 3.0 * n++, 1000, 1000);
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Looks and floor writes taken in turns, so that both see the same machine
// load: the ratios of their times are the figures that count.
void BM_LookOverFloor(benchmark::State& state)
{
    Fixture& f = fixture();
    auto monitor = f.monitor();
    LookFloor floor = floorOf(f);
    int n = 2000;
    monitor->ingest(Fixture::look(n++, flowsPerLook), f.identities, *f.store);
    double lookCPU = 0, floorCPU = 0, lookWall = 0, floorWall = 0;
    for (auto _ : state) {
        const NetSnapshot snapshot = Fixture::look(n++, flowsPerLook);
        const double c0 = threadSeconds(), w0 = wallSeconds();
        monitor->ingest(snapshot, f.identities, *f.store);
        const double c1 = threadSeconds(), w1 = wallSeconds();
        floor.write(snapshot.time, 1000, 1000);
        lookCPU += c1 - c0;
        lookWall += w1 - w0;
        floorCPU += threadSeconds() - c1;
        floorWall += wallSeconds() - w1;
    }
    const double looks = double(state.iterations());
    state.counters["look_ms"] = 1000 * lookWall / looks;
    state.counters["floor_ms"] = 1000 * floorWall / looks;
    state.counters["ratio_wall"] = lookWall / floorWall;
    state.counters["ratio_cpu"] = lookCPU / floorCPU;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_IdlePolling(benchmark::State& state)
{
    Fixture& f = fixture();
    const double seconds = qEnvironmentVariableIsSet("PM_BENCH_IDLE_SECONDS")
                               ? qEnvironmentVariable("PM_BENCH_IDLE_SECONDS").toDouble()
                               : 60;
    Settings::shared().setValue(QStringLiteral("pm.pollSeconds"), 3);
    auto monitor = f.monitor();
    const NetSnapshot fixed = Fixture::look(1, 60);
    int looks = 0;
    monitor->snapshotProvider = [&] {
        ++looks;
        NetSnapshot s = fixed;
        s.time = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
        return s;
    };
    for (auto _ : state) {
        const double thread0 = cpuSeconds(RUSAGE_THREAD), process0 = cpuSeconds(RUSAGE_SELF);
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        monitor->start();
        loop.exec();
        monitor->stop();
        state.counters["main_thread_pct"] = 100 * (cpuSeconds(RUSAGE_THREAD) - thread0) / seconds;
        state.counters["process_pct"] = 100 * (cpuSeconds(RUSAGE_SELF) - process0) / seconds;
        state.counters["looks"] = looks;
    }
}

// The whole window inside `root`, shown off screen at a desktop size.
void showMainWindow(QWidget& root)
{
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MainWindow);
    root.resize(1400, 860);
    root.show();
}

// Simulated minutes of churn: 20, or PM_BENCH_CHURN_MINUTES for a quicker try.
double churnMinutes()
{
    return qEnvironmentVariableIsSet("PM_BENCH_CHURN_MINUTES")
               ? qEnvironmentVariable("PM_BENCH_CHURN_MINUTES").toDouble()
               : 20;
}

// A name for seven addresses in ten, made up: a bench sends no traffic.
std::optional<QString> madeUpName(const IPAddress& address)
{
    QString text = address.text();
    if (qHash(text) % 10 >= 7)
        return std::nullopt;
    return QStringLiteral("host-") + text.replace(u'.', u'-') + QStringLiteral(".example.test");
}

void BM_LookCostUnderChurn(benchmark::State& state)
{
    const double minutes = churnMinutes();
    const TestSupport::Scoped names(ReverseDNS::resolver, ReverseDNS::Resolver(madeUpName));
    for (auto _ : state) {
        ChurnDriver churn;
        // The monitor the window's screens watch, taking looks as the
        // program's does.
        NetMonitor& monitor = NetMonitor::shared();
        monitor.engine().notificationsOn = [] { return false; };
        const TestSupport::Scoped identify(monitor.identify, churn.monitor().identify);
        AppModel& model = AppModel::shared();
        model.setScreen(Screen::dashboard);
        QWidget root;
        showMainWindow(root);
        const auto settle = [] {
            RefreshScheduler::flushAll();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        const auto lookThrough = [&](NetSnapshot next) {
            monitor.snapshotProvider = [next = std::move(next)] {
                benchmark::DoNotOptimize(ConnectionSource::snapshot());
                return next;
            };
            bool done = false;
            monitor.poll([&done](const IngestReport&) { done = true; });
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        };
        // A monitor that has been running: its graph holds its full length
        // already, so the graph growing to it is not taken for history's
        // growth. These quiet looks move the clock as the churn's do.
        for (int n = 0; n < NetMonitor::graphLength; ++n) {
            WallClock::advance(ChurnDriver::lookSeconds);
            monitor.ingest(NetSnapshot(WallClock::now()), {}, churn.store());
        }
        // Every screen once, as a user looking around would.
        for (Screen screen : Screens::allCases) {
            model.setScreen(screen);
            settle();
        }
        model.setScreen(Screen::dashboard);
        settle();
        const int looks = ChurnDriver::looksIn(minutes);
        const int perMinute = ChurnDriver::looksIn(1);
        std::vector<double> cpu, mainCPU;
        cpu.reserve(size_t(looks));
        mainCPU.reserve(size_t(looks));
        for (int n = 0; n < looks; ++n) {
            NetSnapshot next = churn.nextLook();
            const double before = ChurnDriver::processCPUSeconds();
            const double mainBefore = cpuSeconds(RUSAGE_THREAD);
            lookThrough(std::move(next));
            settle();
            cpu.push_back(ChurnDriver::processCPUSeconds() - before);
            mainCPU.push_back(cpuSeconds(RUSAGE_THREAD) - mainBefore);
        }
        // The medians too: on a shared machine a few looks of a minute can
        // take far longer for reasons of their own.
        const auto minuteOf = [&](const std::vector<double>& of, size_t first) {
            std::vector<double> m(of.begin() + qsizetype(first), of.begin() + qsizetype(first) + perMinute);
            const double mean = std::accumulate(m.begin(), m.end(), 0.0) / double(m.size());
            std::nth_element(m.begin(), m.begin() + qsizetype(m.size() / 2), m.end());
            return std::pair{1000 * mean, 1000 * m[m.size() / 2]};
        };
        const auto minute = [&](size_t first) { return minuteOf(cpu, first); };
        const auto [firstMean, firstMedian] = minute(0);
        const auto [lastMean, lastMedian] = minute(size_t(looks - perMinute));
        state.counters["first_ms"] = firstMean;
        state.counters["last_ms"] = lastMean;
        state.counters["last_over_first"] = lastMean / firstMean;
        state.counters["first_median_ms"] = firstMedian;
        state.counters["last_median_ms"] = lastMedian;
        // The main thread alone, as the program's own figure is taken.
        const auto [mainFirst, mainFirstMedian] = minuteOf(mainCPU, 0);
        const auto [mainLast, mainLastMedian] = minuteOf(mainCPU, size_t(looks - perMinute));
        state.counters["main_first_ms"] = mainFirst;
        state.counters["main_last_over_first"] = mainLast / mainFirst;
        state.counters["history_rows"] = double(churn.store().connectionCount());
        ReverseDNS::shared().waitForLookups(10000);
        monitor.resetSession();
    }
}

} // namespace

BENCHMARK(BM_IngestLook)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LookWhileLocked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_FloorUpserts)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LookOverFloor)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_IdlePolling)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LookCostUnderChurn)->Unit(benchmark::kSecond)->Iterations(1);

namespace {

double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// Resident memory under the same churn, with the whole window drawn (off
// screen) after every look, on the Dashboard: what a window left open on a
// busy machine settles at. The looks go through the shared monitor, which
// the window's screens watch. Counters: resident memory at the end
// (rss_mb) and after each fifth of the run, and the blurred layers kept for
// drawing (blurred_mb).
void BM_ResidentAfterChurn(benchmark::State& state)
{
    const double minutes = churnMinutes();
    for (auto _ : state) {
        ChurnDriver churn;
        NetMonitor& monitor = NetMonitor::shared();
        monitor.engine().notificationsOn = [] { return false; };
        AppModel::shared().setScreen(Screen::dashboard);
        QWidget root;
        showMainWindow(root);
        const int looks = ChurnDriver::looksIn(minutes);
        for (int n = 0; n < looks; ++n) {
            const NetSnapshot snapshot = churn.nextLook();
            monitor.ingest(snapshot, NetMonitor::identifyProcesses(snapshot, churn.monitor().identify), churn.store());
            // The turns after a look: refreshes, then the repaint of what changed.
            RefreshScheduler::flushAll();
            QCoreApplication::processEvents();
            if ((n + 1) % (looks / 5) == 0)
                state.counters["rss_" + std::to_string((n + 1) * 100 / looks) + "pct_mb"] = residentMB();
        }
        state.counters["rss_mb"] = residentMB();
        state.counters["blurred_mb"] = double(CVPaint::cachedBytes()) / (1 << 20);
        state.counters["history_rows"] = double(churn.store().connectionCount());
        monitor.resetSession();
    }
}

} // namespace

BENCHMARK(BM_ResidentAfterChurn)->Unit(benchmark::kSecond)->Iterations(1);

namespace {

// Saving the host names reverse DNS answered: 20,000 queued (as many as are
// kept), each 253 characters long (the longest a name can be), each address
// with two history rows waiting for it (and those of three looks of 2,000
// flows) among 200,000 rows that wait for none. A try is what the names'
// timer runs on the window's thread; it is fired by hand here, so every call
// is one try whatever the delay. Cases (the argument): 0 writes succeed;
// 1 another program holds the write lock; 2 a trigger fails the hosts
// insert; 3 the disk is full (the file may grow no more). Counters: over 10
// tries while writes fail, the longest (fail_worst_ms) and its CPU time
// (fail_worst_cpu_ms); then, once writes succeed, over the tries that save
// them all (drain_tries), the median, the 9th decile and the longest
// (drain_median_ms, drain_p90_ms, drain_worst_ms, drain_worst_cpu_ms).
// On a loaded machine the first writes on a store can take tens of
// milliseconds whatever they write: the allocator hands memory back to the
// system after each statement until the heap settles.
constexpr int queuedNames = 20000;

struct NamesFixture {
    QTemporaryDir dir;
    std::shared_ptr<VellStore> store;

    // `rows` history rows for each of `addresses` addresses, then three
    // looks of 2,000 flows taken through `monitor`, as a program that has
    // been running takes them before the answers come.
    NamesFixture(NetMonitor& monitor, int rows = 2, int addresses = queuedNames)
    {
        store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
        SQLiteDB& db = store->db();
        NetMonitor::Identities identities;
        db.transaction([&] {
            LookFloor::fillHistory(db, 200000, apps, QStringLiteral("com.example.app"), start - 86400);
            db.run(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                       "INSERT INTO connections(day, app_key, proto, remote_ip, remote_port, local_port, host, iface, "
                       "first_seen, last_seen, bytes_in, bytes_out, seen_count) "
                       "SELECT date(? - i % 2 * 86400, 'unixepoch'), 'com.example.app' || (i / 2 % ?), "
                       "CASE WHEN i / 2 / ? % 2 THEN 'udp' ELSE 'tcp' END, "
                       "'23.' || (i / 2 % ? / 65536 % 256) || '.' || (i / 2 % ? / 256 % 256) || '.' || "
                       "(i / 2 % ? % 256), i / 2 / ? / 2, NULL, '', 'en0', ?, ?, 1, 1, 1 FROM n"),
                   {rows * addresses, start - 86400, apps, addresses, addresses, addresses, addresses, addresses,
                    start - 86400, start - 86400});
            for (int a = 0; a < apps; ++a) {
                const AppIdentity app{appKey(a), QStringLiteral("App %1").arg(a), QStringLiteral("/opt/app%1").arg(a),
                                      appKey(a), false};
                store->insertApp(app, AppStatus::learned, start - 90 * 86400);
                identities.insert(NetMonitor::processKey(1000 + a, processName(a)), app);
            }
            store->setMeta(QStringLiteral("baseline"), QStringLiteral("1"));
        });
        VellStore::setShared(store);
        for (int n = 0; n < 3; ++n)
            monitor.ingest(Fixture::look(n, flowsPerLook), identities, *store);
    }
    ~NamesFixture() { VellStore::setShared(nullptr); }

    qint64 named() { return store->db().scalarInt(QStringLiteral("SELECT COUNT(*) FROM hosts")); }
    // The history rows still without a name, of one address or of all the named ones.
    qint64 unnamedRows(const QString& address = QStringLiteral("23.%"))
    {
        return store->db().scalarInt(
            QStringLiteral("SELECT COUNT(*) FROM connections WHERE remote_ip LIKE ? AND host = ''"), {address});
    }
};

QString longName(int f)
{
    const QString label = QStringLiteral("host-%1.").arg(f);
    QString name;
    while (name.size() + label.size() <= 241)
        name += label;
    return name + QStringLiteral("example.test");
}

// One try, as the names' timer makes it.
void tryNames()
{
    if (auto* timer = QCoreApplication::instance()->findChild<QTimer*>(QStringLiteral("pm.names")))
        QMetaObject::invokeMethod(timer, "timeout");
}

struct Tries {
    std::vector<double> wall;
    double worstCPU = 0;

    void time()
    {
        const double c0 = threadSeconds(), w0 = wallSeconds();
        tryNames();
        wall.push_back(wallSeconds() - w0);
        worstCPU = std::max(worstCPU, threadSeconds() - c0);
    }
    int count() const { return int(wall.size()); }
    // The drain's figures as the benchmark's counters.
    void reportDrain(benchmark::State& state) const
    {
        state.counters["drain_tries"] = count();
        state.counters["drain_median_ms"] = ms(0.5);
        state.counters["drain_p90_ms"] = ms(0.9);
        state.counters["drain_worst_ms"] = ms(1);
        state.counters["drain_worst_cpu_ms"] = 1000 * worstCPU;
    }
    // The time at or below which that share of the tries took.
    double ms(double share) const
    {
        std::vector<double> sorted = wall;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : 1000 * sorted[std::min(sorted.size() - 1, size_t(share * double(sorted.size())))];
    }
};

void BM_NameTries(benchmark::State& state)
{
    enum { succeed, locked, trigger, fullDisk };
    const int failure = int(state.range(0));
    NetMonitor monitor; // answers go to the names' queue
    monitor.engine().notificationsOn = [] { return false; };
    for (auto _ : state) {
        NamesFixture f(monitor);
        const ReverseDNS::Callback answer = ReverseDNS::shared().onResolved();
        for (int n = 0; n < queuedNames; ++n)
            answer(remoteOf(n), longName(n));
        std::unique_ptr<SQLiteDB> other;
        if (failure == locked) {
            other = std::make_unique<SQLiteDB>(f.dir.filePath("Portmoor.sqlite"));
            other->exec(QStringLiteral("BEGIN IMMEDIATE"));
        } else if (failure == trigger) {
            f.store->db().exec(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON hosts "
                                              "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
        } else if (failure == fullDisk) {
            const qint64 pages = f.store->db().scalarInt(QStringLiteral("PRAGMA page_count"));
            f.store->db().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
        }
        if (failure != succeed) {
            Tries failing;
            for (int n = 0; n < 10; ++n)
                failing.time();
            if (f.named() != 0)
                state.SkipWithError("a failing write saved names");
            state.counters["fail_worst_ms"] = failing.ms(1);
            state.counters["fail_worst_cpu_ms"] = 1000 * failing.worstCPU;
        }
        if (other)
            other->exec(QStringLiteral("ROLLBACK"));
        if (failure == trigger)
            f.store->db().exec(QStringLiteral("DROP TRIGGER full"));
        if (failure == fullDisk)
            f.store->db().exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
        Tries draining;
        while ((f.named() < queuedNames || f.unnamedRows() > 0) && draining.count() < 100000)
            draining.time();
        if (f.named() != queuedNames || f.unnamedRows() != 0)
            state.SkipWithError("the names were not all saved");
        draining.reportDrain(state);
    }
}

// One address whose history rows all wait for its name (the argument: rows),
// as a program that reached it on thousands of ports of both protocols
// leaves them. The same counters as above for the tries that name them all.
void BM_NameOfABusyAddress(benchmark::State& state)
{
    NetMonitor monitor;
    monitor.engine().notificationsOn = [] { return false; };
    for (auto _ : state) {
        NamesFixture f(monitor, int(state.range(0)), 1);
        ReverseDNS::shared().onResolved()(remoteOf(0), longName(0));
        Tries draining;
        while (f.unnamedRows(remoteOf(0)) > 0 && draining.count() < 100000)
            draining.time();
        if (f.unnamedRows(remoteOf(0)) != 0)
            state.SkipWithError("the address's rows were not all named");
        draining.reportDrain(state);
    }
}

} // namespace

BENCHMARK(BM_NameTries)->DenseRange(0, 3)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_NameOfABusyAddress)->Arg(10000)->Arg(131070)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    TestSupport::prepareEnvironment();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    CRVNThemes::setDefaultID(VellThemes::titaniumID);
    CRVNKit::install(std::nullopt, {}, VellThemes::extras());
    // No real name lookups: a bench must not send traffic.
    ReverseDNS::resolver = [](const IPAddress&) { return std::optional<QString>(); };
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
