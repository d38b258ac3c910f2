// The whole road of one look after the tool has printed: the recorded text
// of the connection tool is parsed, its processes named, and the look
// ingested (alert engine included) and published, against a store already
// holding 500,000 history rows. The shape is a realistic desktop: 60 apps,
// 300 sockets, 240 connected flows that all move every look.
//
// LookPath takes the connection tool's text, LookPathKernel a look at the
// kernel's socket table of the same shape (what the program reads off
// macOS), converted into the snapshot in place of the parse.
//
// LookPath reports the CPU time of the monitor's own work per look, split
// into its steps, and the floor: the same rows (240 history upserts, 60 app
// updates, one traffic minute) written with statements prepared once, in
// one transaction, on the same connection. The look's goal is at most twice
// the floor.
//
// HugeLook feeds one look of 362,000 sockets (about 50 MB of tool text)
// through the polling path, then four ordinary looks: the main thread's CPU
// time for the huge look, the live rows it kept, and the resident memory
// before, at the peak and after.
#include "LookFloor.h"

#include "Capture/AppResolver.h"
#include "Capture/KernelSockets.h"
#include "Capture/NettopParser.h"
#include "Capture/ReverseDNS.h"
#include "Capture/VellCommand.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <variant>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr double start = 1719914400;
constexpr int historyRows = 500000;
constexpr int apps = 60;
constexpr int flowsPerApp = 4; // connected; each app also listens on one port
constexpr int flows = apps * flowsPerApp;
// Process ids no process has, so the resolver names each app by its process.
constexpr int firstPid = 3900000;

QString processName(int a)
{
    return QStringLiteral("app%1").arg(a);
}
QString appKey(int a)
{
    return QStringLiteral("proc:") + processName(a);
}
QString remoteOf(int f)
{
    return QStringLiteral("23.%1.%2.%3").arg(f >> 16 & 255).arg(f >> 8 & 255).arg(f & 255);
}

// What the connection tool prints for look `n`: every connected flow has
// moved 1,500 bytes in and 400 out since the look before.
QString nettopText(int n)
{
    QString text = QStringLiteral(
        "time,,interface,state,bytes_in,bytes_out,rx_dupe,rx_ooo,re-tx,rtt_avg,rcvsize,tx_win,tc_class,tc_mgt,"
        "cc_algo,P,C,R,W,arch,\n");
    const qint64 in = 100000 + 1500LL * n, out = 20000 + 400LL * n;
    for (int a = 0; a < apps; ++a) {
        text += QStringLiteral("15:03:17.924289,%1.%2,,,%3,%4,0,0,0,,,,,,,,,,,so,\n")
                    .arg(processName(a))
                    .arg(firstPid + a)
                    .arg(in * flowsPerApp)
                    .arg(out * flowsPerApp);
        text += QStringLiteral("15:03:17.924289,tcp4 *:%1<->*:*,,Listen,,,0,0,0,,,,,,,,,,,so,\n").arg(8000 + a);
        for (int i = 0; i < flowsPerApp; ++i) {
            const int f = a * flowsPerApp + i;
            text += QStringLiteral("15:03:17.922067,tcp4 192.168.1.20:%1<->%2:443,en0,Established,%3,%4,0,0,0,"
                                   "40.62 ms,131072,31872,RD,-,cubic,-,-,-,-,so,\n")
                        .arg(50000 + f)
                        .arg(remoteOf(f))
                        .arg(in)
                        .arg(out);
        }
    }
    return text;
}

// The same sockets as the kernel's socket table lists them for look `n`,
// without programs (as if their links could not be read), so that the apps
// are named by their processes as for the tool's text.
SocketTable::Look kernelLook(int n)
{
    SocketTable::Look look;
    look.ok = true;
    const qint64 in = 100000 + 1500LL * n, out = 20000 + 400LL * n;
    quint64 inode = 1000;
    for (int a = 0; a < apps; ++a) {
        const QString name = processName(a);
        look.sockets.append({SocketTable::Proto::tcp, 4, QStringLiteral("*"), quint16(8000 + a), QStringLiteral("*"), 0,
                             QStringLiteral("Listen"), 0, 0, firstPid + a, name, ++inode, inode});
        for (int i = 0; i < flowsPerApp; ++i) {
            const int f = a * flowsPerApp + i;
            look.sockets.append({SocketTable::Proto::tcp, 4, QStringLiteral("192.168.1.20"), quint16(50000 + f),
                                 remoteOf(f), 443, QStringLiteral("Established"), in, out, firstPid + a, name, ++inode,
                                 inode});
        }
    }
    return look;
}

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<VellStore> store;

    Fixture()
    {
        store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
        SQLiteDB& db = store->db();
        db.transaction([&] {
            LookFloor::fillHistory(db, historyRows, apps, QStringLiteral("proc:app"), start - 86400);
            for (int a = 0; a < apps; ++a) {
                const AppIdentity app = AppResolver::identify(firstPid + a, processName(a));
                if (app.key != appKey(a))
                    std::abort();
                store->insertApp(app, AppStatus::learned, start - 90 * 86400);
            }
            // Half the destinations have a remembered name.
            for (int f = 0; f < flows; f += 2)
                store->setHostName(remoteOf(f), QStringLiteral("host%1.example.net").arg(f));
            store->setMeta(QStringLiteral("baseline"), QStringLiteral("1"));
        });
        // A user's handful of rules, none of which matches these flows.
        for (int r = 0; r < 30; ++r) {
            Rule rule;
            rule.appKey = r % 2 ? appKey(r % apps) : QStringLiteral("*");
            rule.appName = QStringLiteral("rule app");
            rule.host = r % 3 ? QStringLiteral("*.example.org") : QStringLiteral("198.51.100.0/24");
            rule.port = r % 4 ? std::optional<qint64>(8000 + r) : std::nullopt;
            rule.action = RuleAction(r % 3);
            store->save(rule);
        }
        VellStore::setShared(store);
    }

    std::unique_ptr<NetMonitor> monitor()
    {
        auto m = std::make_unique<NetMonitor>();
        m->engine().notificationsOn = [] { return false; };
        return m;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

LookFloor floorOf(Fixture& f)
{
    QList<LookFloor::Flow> rows;
    for (int i = 0; i < flows; ++i)
        rows.append({appKey(i / flowsPerApp).toUtf8(), remoteOf(i).toUtf8(),
                     f.store->cachedHost(remoteOf(i)).value_or(QString()).toUtf8(), 50000 + i});
    return LookFloor(f.store->db().handle(), rows);
}

// One look the way the monitor takes it, minus the tool's own run; the
// times of its steps are added to `cpu`.
struct Steps {
    double parse = 0, identify = 0, ingest = 0;
};

// What the look starts from: the tool's text or the socket table's look.
using Recorded = std::variant<QString, SocketTable::Look>;

Recorded recorded(bool kernel, int n)
{
    if (kernel)
        return kernelLook(n);
    return nettopText(n);
}

void look(NetMonitor& monitor, VellStore& store, const Recorded& input, double now, Steps& cpu)
{
    const double t0 = threadSeconds();
    const NetSnapshot snapshot = std::holds_alternative<QString>(input)
                                     ? NettopParser::parse(std::get<QString>(input), now)
                                     : KernelSockets::convert(std::get<SocketTable::Look>(input), now);
    const double t1 = threadSeconds();
    const NetMonitor::Identities identities = NetMonitor::identifyProcesses(
        snapshot, [](qint32 pid, const QString& name, const QString& program) {
            return AppResolver::identify(pid, name, program);
        });
    const double t2 = threadSeconds();
    const IngestReport report = monitor.ingest(snapshot, identities, store);
    const double t3 = threadSeconds();
    if (report.counted != flows || monitor.lastProblem())
        std::abort();
    cpu.parse += t1 - t0;
    cpu.identify += t2 - t1;
    cpu.ingest += t3 - t2;
}

// Looks and floor writes taken in turns, so that both see the same machine
// load: the ratio of their times is the figure that counts.
void lookPath(benchmark::State& state, bool kernel)
{
    Fixture& f = fixture();
    auto monitor = f.monitor();
    LookFloor floor = floorOf(f);
    int n = 0;
    Steps warm;
    look(*monitor, *f.store, recorded(kernel, n), start + 3.0 * n, warm); // the session's first look
    ++n;
    Steps cpu;
    double floorCPU = 0;
    for (auto _ : state) {
        const Recorded text = recorded(kernel, n);
        const double now = start + 3.0 * n++;
        look(*monitor, *f.store, text, now, cpu);
        const double f0 = threadSeconds();
        floor.write(now + 1, 1500, 400);
        floorCPU += threadSeconds() - f0;
    }
    const double looks = double(state.iterations());
    const double total = cpu.parse + cpu.identify + cpu.ingest;
    state.counters["look_cpu_ms"] = 1000 * total / looks;
    state.counters["parse_ms"] = 1000 * cpu.parse / looks;
    state.counters["identify_ms"] = 1000 * cpu.identify / looks;
    state.counters["ingest_ms"] = 1000 * cpu.ingest / looks;
    state.counters["floor_cpu_ms"] = 1000 * floorCPU / looks;
    state.counters["look_over_floor"] = total / floorCPU;
}

void BM_LookPath(benchmark::State& state)
{
    lookPath(state, false);
}
void BM_LookPathKernel(benchmark::State& state)
{
    lookPath(state, true);
}

long residentKiB()
{
    return long(TestSupport::statusKiB("VmRSS"));
}

// One look of 362,000 sockets (50 MB of tool text) through the polling
// path: the look is cut to the monitor's limit, and the memory goes back.
void BM_HugeLook(benchmark::State& state)
{
    Fixture& f = fixture();
    auto monitor = f.monitor();
    constexpr int sockets = 362000;
    for (auto _ : state) {
        const long before = residentKiB();
        monitor->snapshotProvider = [] {
            QString text;
            for (int i = 0; i < sockets; ++i) {
                if (i % 6 == 0)
                    text += QStringLiteral("15:03:17.924289,big%1.%2,,,0,0,0,0,0,,,,,,,,,,,so,\n").arg(i).arg(i + 1);
                text += QStringLiteral("15:03:17.922067,tcp4 10.0.%1.%2:%3<->%4:443,en0,Established,%5,%5,0,0,0,"
                                       "40.62 ms,131072,31872,RD,-,cubic,-,-,-,-,so,\n")
                            .arg(i >> 16 & 255)
                            .arg(i >> 8 & 255)
                            .arg(1024 + i % 60000)
                            .arg(remoteOf(i))
                            .arg(i);
            }
            return NettopParser::parse(text, start + 1e6);
        };
        bool done = false;
        const double main0 = threadSeconds();
        monitor->poll([&](const IngestReport&) { done = true; });
        if (!QTest::qWaitFor([&] { return done; }, 600000))
            state.SkipWithError("the huge look never came back");
        state.counters["main_thread_s"] = threadSeconds() - main0;
        state.counters["live_rows"] = double(monitor->live().size());
        const long peak = long(TestSupport::statusKiB("VmHWM"));
        // The looks after it, a poll interval apart.
        for (int i = 1; i <= 4; ++i) {
            monitor->snapshotProvider = [i] { return NetSnapshot(start + 1e6 + 3 * i); };
            done = false;
            monitor->poll([&](const IngestReport&) { done = true; });
            if (!QTest::qWaitFor([&] { return done; }, 60000))
                state.SkipWithError("a look after it never came back");
            QTest::qWait(1000);
        }
        state.counters["rss_before_MiB"] = double(before) / 1024;
        state.counters["rss_peak_MiB"] = double(peak) / 1024;
        state.counters["rss_after_MiB"] = double(residentKiB()) / 1024;
    }
}

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds (user and system) of another process so far; its resident
// memory in KiB.
std::pair<double, long> processUsage(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    const double cpu = (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    long rss = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:"))
                rss = l.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return {cpu, rss};
}

// A minute of monitoring at the default 3 s interval, the way the program
// runs it: each look starts a real child process through the command
// runner's process core (here `cat` of a recorded connection-tool text
// that changes every look, as the tool is missing on this system), and the
// monitor parses, identifies, ingests and publishes it. Reports this
// process's CPU as a share of one core and per look, and its resident
// memory; when nethogs is installed it runs in trace mode during the same
// minute and its figures are reported beside (it needs the right to
// capture packets). PM_BENCH_MINUTE_SECONDS shortens the minute.
void BM_MinuteOfPolling(benchmark::State& state)
{
    Fixture& f = fixture();
    const double seconds = qEnvironmentVariableIsSet("PM_BENCH_MINUTE_SECONDS")
                               ? qEnvironmentVariable("PM_BENCH_MINUTE_SECONDS").toDouble()
                               : 60;
    QTemporaryDir texts;
    constexpr int recorded = 40;
    for (int n = 0; n < recorded; ++n) {
        QFile file(texts.filePath(QStringLiteral("look%1.txt").arg(n)));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(nettopText(100000 + n).toUtf8());
    }
    auto monitor = f.monitor();
    int looks = 0;
    monitor->snapshotProvider = [&texts, &looks] {
        const QString path = texts.filePath(QStringLiteral("look%1.txt").arg(looks++ % recorded));
        const auto out = VellCommand::detail::execute(QStringLiteral("/bin/cat"), {path}, 8);
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
        return out ? NettopParser::parse(out->text, now) : NetSnapshot(now);
    };
    monitor->identify = [](qint32 pid, const QString& name, const QString& program) {
        return AppResolver::identify(pid, name, program);
    };
    Settings::shared().setValue(QStringLiteral("pm.pollSeconds"), 3);

    QProcess nethogs;
    const QString nethogsPath = QStandardPaths::findExecutable(QStringLiteral("nethogs"), {"/usr/sbin", "/usr/bin"});
    for (auto _ : state) {
        if (!nethogsPath.isEmpty()) {
            nethogs.setProgram(nethogsPath);
            nethogs.setArguments({QStringLiteral("-t"), QStringLiteral("-d"), QStringLiteral("3")});
            nethogs.setStandardOutputFile(QProcess::nullDevice());
            nethogs.setStandardErrorFile(QProcess::nullDevice());
            nethogs.start();
            nethogs.waitForStarted();
            QTest::qWait(1000); // past its start-up
        }
        const auto hogs0 = processUsage(nethogs.processId());
        const double cpu0 = processSeconds();
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        monitor->start();
        loop.exec();
        monitor->stop();
        const double cpu = processSeconds() - cpu0;
        const auto hogs1 = processUsage(nethogs.processId());
        state.counters["cpu_pct"] = 100 * cpu / seconds;
        state.counters["cpu_ms_per_look"] = 1000 * cpu / std::max(looks, 1);
        state.counters["rss_MiB"] = double(residentKiB()) / 1024;
        state.counters["looks"] = looks;
        if (nethogs.state() == QProcess::Running) {
            state.counters["nethogs_cpu_pct"] = 100 * (hogs1.first - hogs0.first) / seconds;
            state.counters["nethogs_rss_MiB"] = double(hogs1.second) / 1024;
            nethogs.terminate();
            nethogs.waitForFinished(5000);
        }
    }
}

} // namespace

BENCHMARK(BM_LookPath)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_LookPathKernel)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_HugeLook)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MinuteOfPolling)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    TestSupport::prepareEnvironment();
    QCoreApplication app(argc, argv);
    // No real name lookups: a bench must not send traffic.
    ReverseDNS::resolver = [](const IPAddress&) { return std::optional<QString>(); };
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
