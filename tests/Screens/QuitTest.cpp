#include "App/AppModel.h"
#include "App/VellLifecycle.h"
#include "Base/VellPrefs.h"
#include "Capture/VellCommand.h"
#include "Monitor/NetMonitor.h"
#include "Screens/AppMenus.h"
#include "Screens/DesktopSession.h"
#include "Shared/WallClock.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The end of the program however it is asked for: SIGTERM, SIGINT, SIGHUP or
// the Quit command. A copy of this test binary plays the normal start
// (DesktopSession) with a look and a Security Check held at their racy
// points; this process asks it to end and checks what is left.
namespace {

constexpr const char* childFlag = "PM_QUIT_CHILD";

// A FIFO this process keeps open at both ends, so that no open of it blocks
// and a byte written before the child's reader comes is kept: each byte lets
// one reader past.
struct Gate {
    QString path;
    int fd = -1;

    explicit Gate(const QString& file) : path(file)
    {
        mkfifo(QFile::encodeName(path).constData(), 0600);
        fd = open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    }
    ~Gate()
    {
        if (fd >= 0)
            close(fd);
    }
    void release() const { EXPECT_EQ(write(fd, "x", 1), 1); }

    // In the child: waits until the parent releases the gate.
    static void pass(const QString& path)
    {
        const int in = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        char byte = 0;
        while (read(in, &byte, 1) < 0 && errno == EINTR) {}
        close(in);
    }
};

const AppIdentity gated{"com.example.gated", "Gated", "/Applications/Gated.app", "com.example.gated", false};

FlowSample gatedFlow()
{
    FlowSample f;
    f.proto = NetProto::tcp;
    f.family = 4;
    f.local = {QStringLiteral("192.168.1.20"), 50123};
    f.remote = {QStringLiteral("203.0.113.7"), 443};
    f.state = QStringLiteral("Established");
    f.bytesIn = 5000;
    f.bytesOut = 700;
    f.pid = 4242;
    f.process = gated.name;
    return f;
}

void say(const char* line)
{
    std::printf("QUIT-CHILD %s\n", line);
    std::fflush(stdout);
}

// The child: the store, a monitor whose first look waits at the look gate, a
// Security Check whose tool ignores SIGTERM and starts a child of its own
// session, and after the tool's run, waits at the check gate.
void playTheProgram(const QString& folder)
{
    const auto testing = TestSupport::Scoped::testing(true);
    const auto monitoring = TestSupport::Scoped::pref(VellPrefs::monitorKey, true);
    const auto waits = TestSupport::Scoped(VellLifecycle::endWaits,
                                           VellLifecycle::EndWaits{std::chrono::minutes(10), std::chrono::minutes(10)});
    VellStore::setShared(std::make_shared<VellStore>(folder + "/Portmoor.sqlite"));

    NetMonitor& monitor = NetMonitor::shared();
    monitor.snapshotProvider = [folder] {
        say("look under way");
        Gate::pass(folder + "/look");
        NetSnapshot snapshot(WallClock::now());
        snapshot.flows = {gatedFlow()};
        return snapshot;
    };
    monitor.identify = [](qint32, const QString&, const QString&) { return gated; };
    QObject::connect(&monitor, &NetMonitor::runningChanged, &monitor, [&monitor] {
        if (!monitor.running())
            say("stopped");
    });
    const auto reader = TestSupport::Scoped(AppModel::securityReader, [folder] {
        VellCommand::detail::execute(QStringLiteral("/bin/sh"),
                                     {"-c",
                                      "trap '' TERM; setsid sleep 100000 & echo $! > \"$1.setsid\"; "
                                      "echo $$ > \"$1.part\" && mv \"$1.part\" \"$1\"; exec sleep 100000",
                                      "sh", folder + "/tool"},
                                     600);
        Gate::pass(folder + "/check");
        // No tool starts once the program is ending.
        VellCommand::detail::execute(QStringLiteral("/bin/sh"), {"-c", "echo late > \"$1\"", "sh", folder + "/late"},
                                     600);
        QFile done(folder + "/check-done");
        done.open(QIODevice::WriteOnly);
        return AppModel::SecurityReading();
    });

    // The Quit command, when this process is told on its input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char line[16] = {};
        if (read(STDIN_FILENO, line, sizeof line - 1) > 0 && QByteArray(line).startsWith("quit"))
            AppCommands::quit();
        input.setEnabled(false);
    });

    DesktopSession session;
    ASSERT_TRUE(session.firstCopy());
    session.launch();
    QApplication::exec();
    say("ended");
}

bool gone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Waits until nothing of the group is left, not even a zombie.
bool groupGone(pid_t group, int millis = 30000)
{
    const QDeadlineTimer deadline(millis);
    while (!gone(-group)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QByteArray waitForFile(const QString& path, int millis = 120000)
{
    const QDeadlineTimer deadline(millis);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

} // namespace

TEST(Quit, EverySignalAndTheQuitCommandEndTheToolsAndSaveTheLook)
{
    if (qEnvironmentVariableIsSet(childFlag)) {
        playTheProgram(qEnvironmentVariable(childFlag));
        return;
    }
    const struct {
        const char* name;
        int signal; // 0: the Quit command
    } ways[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"Quit", 0}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QTemporaryDir folder;
        const Gate look(folder.filePath("look"));
        const Gate check(folder.filePath("check"));
        TestSupport::PrintingChild child("QUIT-CHILD");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(childFlag, folder.path());
        child.process.setProcessEnvironment(env);
        child.process.start(QCoreApplication::applicationFilePath(),
                            {"--gtest_filter=Quit.EverySignalAndTheQuitCommandEndTheToolsAndSaveTheLook"});
        ASSERT_TRUE(child.process.waitForStarted(60000));

        // The look is under way and the check's tool runs.
        ASSERT_TRUE(child.printed("look under way")) << child.output.toStdString();
        const pid_t tool = waitForFile(folder.filePath("tool")).toInt();
        ASSERT_GT(tool, 0);

        if (way.signal)
            kill(pid_t(child.process.processId()), way.signal);
        else
            EXPECT_TRUE(child.process.write("quit\n") == 5 && child.process.waitForBytesWritten(60000));
        // Only once the quit has begun does the look come back: it must be
        // waited for.
        EXPECT_TRUE(child.printed("stopped")) << child.output.toStdString();
        look.release();

        // The tool's group is ended while the check is still inside its
        // work, and the program waits for the check to come back.
        EXPECT_TRUE(groupGone(tool));
        EXPECT_EQ(child.process.state(), QProcess::Running);
        check.release();
        EXPECT_TRUE(child.process.waitForFinished(120000));
        child.printed("ended", 0);
        EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit) << child.output.toStdString();
        EXPECT_EQ(child.process.exitCode(), 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains("QUIT-CHILD ended")) << child.output.toStdString();
        EXPECT_TRUE(QFile::exists(folder.filePath("check-done")));
        EXPECT_FALSE(QFile::exists(folder.filePath("late")));

        // The look under way was saved.
        const VellStore store(folder.filePath("Portmoor.sqlite"));
        EXPECT_TRUE(store.app(gated.key).has_value());

        // The tool's own child left its session: no group reaches it.
        if (const pid_t away = waitForFile(folder.filePath("tool.setsid"), 0).toInt(); away > 0)
            kill(away, SIGKILL);
        if (!gone(-tool))
            kill(-tool, SIGKILL);
        if (child.process.state() != QProcess::NotRunning)
            child.process.kill();
        child.process.waitForFinished(60000);
    }
}
