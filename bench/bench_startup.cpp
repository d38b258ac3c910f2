// What a user waits for and what the running program costs: the time from
// starting the process to the first painted frame of its main window, and
// the resident memory after a minute of monitoring, each beside the same
// figure for an empty Qt Widgets window (the floor any Qt program pays).
//
// The benchmark starts a private Xvfb and runs itself on it as an X client
// that watches the screen: a frame counts as painted when the pixel in the
// middle of the screen (black before any window) changes. Run
// `build/bench/bench_startup`; add --benchmark_filter=FirstFrame to skip the
// minute-long memory runs.
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const char* const observerFlag = "PM_BENCH_OBSERVER";
const QString emptyWindowOption = QStringLiteral("--empty-window");

// Argument 0: the program; 1: the empty window.
struct Target {
    QTemporaryDir home;
    QProcess process;

    explicit Target(bool program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(observerFlag);
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("PM_DB_PATH", home.filePath("Portmoor.sqlite"));
        // A runtime folder of its own, so a copy the user has open elsewhere is
        // not asked to come forward in its place. It must be private, or Qt refuses it.
        QDir(home.path()).mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (program)
            process.start(QStringLiteral(PM_BINARY_DIR "/Portmoor"), {});
        else
            process.start(QCoreApplication::applicationFilePath(), {emptyWindowOption});
    }
    ~Target()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

QColor centrePixel()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = screen->geometry();
    return screen->grabWindow(0, r.width() / 2, r.height() / 2, 1, 1).toImage().pixelColor(0, 0);
}

// Starts the target once the screen is black again and answers the seconds
// until its first frame shows; negative when none came within 20 s.
double startAndWaitForFirstFrame(std::unique_ptr<Target>& target, bool program)
{
    for (int i = 0; i < 2000 && centrePixel() != QColor(Qt::black); ++i)
        QThread::msleep(1);
    QElapsedTimer clock;
    clock.start();
    target = std::make_unique<Target>(program);
    while (clock.elapsed() < 20000) {
        if (centrePixel() != QColor(Qt::black))
            return clock.nsecsElapsed() / 1e9;
        QThread::usleep(500);
    }
    return -1;
}

// One iteration's launch: the target of argument 0 or 1 and the seconds to
// its first frame; none (and the benchmark marked failed) without a window.
std::unique_ptr<Target> launch(benchmark::State& state, double& seconds)
{
    state.SetLabel(state.range(0) == 0 ? "Portmoor" : "empty Qt window");
    std::unique_ptr<Target> target;
    seconds = startAndWaitForFirstFrame(target, state.range(0) == 0);
    if (seconds >= 0)
        return target;
    state.SkipWithError("no window appeared");
    return nullptr;
}

void BM_FirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        double seconds = 0;
        if (!launch(state, seconds))
            break;
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_FirstFrame)->Arg(0)->Arg(1)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void BM_ResidentAfterAMinute(benchmark::State& state)
{
    for (auto _ : state) {
        double seconds = 0;
        const std::unique_ptr<Target> target = launch(state, seconds);
        if (!target)
            break;
        // A minute of monitoring: about twenty looks at the default interval.
        QThread::sleep(60);
        state.counters["resident_MB"] = residentKiB(target->process.processId()) / 1024.0;
        state.SetIterationTime(seconds + 60);
    }
}
BENCHMARK(BM_ResidentAfterAMinute)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int emptyWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(0x20, 0x24, 0x28));
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    window.resize(1400, 900);
    window.show();
    return app.exec();
}

// Starts Xvfb and runs this benchmark again as a client of it.
int underXvfb(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QProcess server;
    const QString display = TestSupport::startXvfb(server, QStringLiteral("1400x930x24"));
    if (display.isEmpty()) {
        std::fputs("bench_startup needs Xvfb (Debian package xvfb), which did not start\n", stderr);
        return 1;
    }
    QProcess observer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(observerFlag, "1");
    observer.setProcessEnvironment(env);
    observer.setProcessChannelMode(QProcess::ForwardedChannels);
    observer.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    observer.waitForFinished(-1);
    server.terminate();
    server.waitForFinished(5000);
    return observer.exitCode();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (emptyWindowOption == QLatin1String(argv[i]))
            return emptyWindow(argc, argv);
    if (!qEnvironmentVariableIsSet(observerFlag))
        return underXvfb(argc, argv);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
