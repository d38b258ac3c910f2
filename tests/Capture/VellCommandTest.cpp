#include "Capture/VellCommand.h"

#include "Capture/NetPrinters.h"
#include "Platform/ToolPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>

namespace {

using VellCommand::detail::execute;

const QString kNettop = QString::fromUtf8(ToolPaths::nettop);
const QStringList kNettopArgs{"-L", "1", "-n", "-x"};

std::optional<VellCommand::Output> shell(const QString& script, double timeout = 10, const QStringList& params = {})
{
    return execute(QStringLiteral("/bin/sh"), QStringList{"-c", script, "sh"} + params, timeout);
}

// Waits until the process is gone: neither running nor left as a zombie.
bool goneWithin(pid_t pid, int millis)
{
    QElapsedTimer timer;
    timer.start();
    do {
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        QThread::msleep(20);
    } while (timer.elapsed() < millis);
    return false;
}

// The file's content once `complete` says it is whole; empty after `millis`.
QByteArray readWhenComplete(const QString& path, int millis, const std::function<bool(const QByteArray&)>& complete)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray content = f.readAll();
            if (complete(content))
                return content;
        }
        QThread::msleep(20);
    } while (timer.elapsed() < millis);
    return {};
}

QByteArray waitForFile(const QString& path, int millis)
{
    return readWhenComplete(path, millis, [](const QByteArray& content) { return content.endsWith('\n'); }).trimmed();
}

// What a tool's script wrote of itself: the first line "<pid> <group>", then
// one line for each process it started.
struct Started {
    pid_t tool = 0;
    pid_t group = 0;
    QList<pid_t> children;
};

// The script's first command, with the file as $1.
const QString noteTheTool = "read p c s pp g rest < /proc/$$/stat; echo \"$$ $g\" > \"$1\"; ";

Started waitForStarted(const QString& path, int children)
{
    const QByteArray content = readWhenComplete(path, 30000, [children](const QByteArray& text) {
        return text.endsWith('\n') && text.count('\n') == children + 1;
    });
    if (content.isEmpty())
        return {};
    const QList<QByteArray> lines = content.split('\n');
    Started out;
    const QList<QByteArray> first = lines.first().split(' ');
    out.tool = first.value(0).toInt();
    out.group = first.value(1).toInt();
    for (int i = 1; i <= children; ++i)
        out.children.append(lines[i].toInt());
    return out;
}

// Waits until nothing of the tool's group is left, not even a zombie; ends
// whatever is left should it not come to that.
bool groupGoneWithin(const Started& started, int millis)
{
    const auto gone = [](pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; };
    QElapsedTimer timer;
    timer.start();
    do {
        if (gone(-started.group) && gone(started.tool) &&
            std::all_of(started.children.begin(), started.children.end(), gone))
            return true;
        QThread::msleep(20);
    } while (timer.elapsed() < millis);
    kill(started.tool, SIGKILL);
    for (pid_t pid : started.children)
        kill(pid, SIGKILL);
    return false;
}

// The descriptors this process would hand to any child it starts: open and
// not close-on-exec.
QSet<int> inheritableFds()
{
    QSet<int> fds;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fds.insert(fd);
    }
    return fds;
}

} // namespace

TEST(VellCommandTest, AllowListAcceptsOnlyExactLines)
{
    const QString fw = QStringLiteral("/usr/libexec/ApplicationFirewall/socketfilterfw");
    const struct {
        QString path;
        QStringList args;
        bool allowed;
    } cases[] = {
        {"/usr/bin/nettop", {"-L", "1", "-n", "-x"}, true},
        {"/usr/bin/nettop", {"-L", "2", "-n", "-x"}, false},
        {"/usr/bin/nettop", {"-n", "-L", "1", "-x"}, false},
        {"/usr/bin/nettop", {"-L", "1", "-n", "-x", "-J"}, false},
        {"/usr/bin/nettop", {"-L", "1", "-n"}, false},
        {"/usr/bin/nettop", {"-L", "1", "-n", "-X"}, false},
        {"/usr/bin/nettop", {"-L", "1", "-n", " -x"}, false},
        {"nettop", {"-L", "1", "-n", "-x"}, false},
        {"/usr/bin/nettop/", {"-L", "1", "-n", "-x"}, false},
        {QString::fromUtf8(ToolPaths::lsof), {"-nP", "-i", "-F", "pcftPnT"}, true},
        {QString::fromUtf8(ToolPaths::lsof), {"-nP", "-i", "-F", "pcftPnT", "+c0"}, false},
        {"/usr/sbin/cupsctl", {}, true},
        {"/usr/sbin/cupsctl", {""}, false},
        {"/usr/sbin/cupsctl", {"WebInterface=yes"}, false},
        {fw, {"--listapps"}, true},
        {fw, {"--getglobalstate"}, true},
        {fw, {"--getstealthmode"}, true},
        {fw, {"--getblockall"}, true},
        {fw, {"--getallowsigned"}, true},
        {fw, {"--setglobalstate", "on"}, false},
        {fw, {"--getglobalstate", "--listapps"}, false},
        {"/usr/bin/fdesetup", {"status"}, true},
        {"/usr/bin/fdesetup", {"Status"}, false},
        {"/usr/sbin/spctl", {"--status"}, true},
        {"/usr/bin/csrutil", {"status"}, true},
        {"/bin/launchctl", {"print-disabled", "system"}, true},
        {"/bin/launchctl", {"print-disabled"}, false},
        {"/bin/sh", {"-c", "true"}, false},
        {"/usr/bin/curl", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VellCommand::isReadOnly(c.path, c.args), c.allowed)
            << (QStringList{c.path} + c.args).join(' ').toStdString();
    }
    EXPECT_EQ(VellCommand::readOnlyAllowList().size(), 8);
    EXPECT_EQ(VellCommand::readOnlyAllowList().value(fw).size(), 5);
}

TEST(VellCommandTest, RefusedLinesAreLoggedAndStartNothing)
{
    QTemporaryDir dir;
    const QString touched = dir.filePath("touched");
    const struct {
        QString path;
        QStringList args;
        QString line;
    } cases[] = {
        {"/bin/sh", {"-c", "touch " + touched}, "REFUSED /bin/sh -c touch " + touched},
        {kNettop, {"-L", "2", "-n", "-x"}, "REFUSED /usr/bin/nettop -L 2 -n -x"},
        {"/usr/sbin/cupsctl", {"WebInterface=yes"}, "REFUSED /usr/sbin/cupsctl WebInterface=yes"},
        {"/usr/bin/curl", {}, "REFUSED /usr/bin/curl"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(VellCommand::run(c.path, c.args).has_value()) << c.line.toStdString();
        ASSERT_FALSE(VellCommand::log().isEmpty());
        EXPECT_EQ(VellCommand::log().last(), c.line);
    }
    // Nothing was started; a child that had been would have touched the file by now.
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(touched));
}

// The allowed line is logged before the launch, so a tool that cannot start
// is still on record; there is no second line for the failure.
TEST(VellCommandTest, AllowedLineIsLoggedBeforeTheLaunch)
{
    const qsizetype before = VellCommand::log().size();
    const auto output = VellCommand::run(kNettop, kNettopArgs, 2);
    if (!QFile::exists(kNettop)) {
        EXPECT_FALSE(output.has_value());
    }
    EXPECT_EQ(VellCommand::log().mid(before), QStringList{"/usr/bin/nettop -L 1 -n -x"});

    VellCommand::run("/usr/sbin/cupsctl", {}, 2);
    ASSERT_FALSE(VellCommand::log().isEmpty());
    EXPECT_EQ(VellCommand::log().last(), "/usr/sbin/cupsctl");
}

TEST(VellCommandTest, LogDropsItsOldest500WhenFull)
{
    int n = 0;
    const auto refuse = [&] { VellCommand::run(QStringLiteral("/trim/%1").arg(n++), {}); };
    while (VellCommand::log().size() < 2000)
        refuse();
    const QStringList full = VellCommand::log();
    ASSERT_EQ(full.size(), 2000);
    EXPECT_EQ(full.last(), QStringLiteral("REFUSED /trim/%1").arg(n - 1));

    refuse();
    const QStringList trimmed = VellCommand::log();
    ASSERT_EQ(trimmed.size(), 1501);
    EXPECT_EQ(trimmed.first(), full[500]);
    EXPECT_EQ(trimmed.mid(0, 1500), full.mid(500));
    EXPECT_EQ(trimmed.last(), QStringLiteral("REFUSED /trim/%1").arg(n - 1));
}

TEST(VellCommandTest, RefusedAndAllowedFromTwoThreadsAreEachLoggedOnce)
{
    const QString allowed = "/usr/bin/nettop -L 1 -n -x";
    const QString refused = "REFUSED /bin/sh -c exit 0 # two threads";
    const int allowedBefore = int(VellCommand::log().count(allowed));
    std::atomic<bool> go{false};
    std::thread a([&] {
        while (!go) {}
        VellCommand::run("/bin/sh", {"-c", "exit 0 # two threads"});
    });
    std::thread b([&] {
        while (!go) {}
        VellCommand::run(kNettop, kNettopArgs, 2);
    });
    go = true;
    a.join();
    b.join();
    const QStringList log = VellCommand::log();
    EXPECT_EQ(log.count(refused), 1);
    EXPECT_EQ(log.count(allowed), allowedBefore + 1);
}

TEST(VellCommandTest, OutputCarriesStatusAndText)
{
    const struct {
        const char* script;
        int status;
        QString text;
    } cases[] = {
        {"printf 'hello'; exit 3", 3, "hello"},
        {"printf 'a\\377b\\300\\257c'", 0, QStringLiteral(u"a\uFFFDb\uFFFD\uFFFDc")},
        {"printf 'caf\\303\\251'", 0, QStringLiteral(u"café")},
        {"echo hidden >&2; echo shown", 0, "shown\n"},
        {"readlink /proc/$$/fd/2", 0, "/dev/null\n"},
        {"readlink /proc/$$/fd/0", 0, "/dev/null\n"},
        {"kill -TERM $$", SIGTERM, ""},
    };
    for (const auto& c : cases) {
        const auto out = shell(c.script);
        ASSERT_TRUE(out.has_value()) << c.script;
        EXPECT_EQ(out->status, c.status) << c.script;
        EXPECT_EQ(out->text, c.text) << c.script;
    }
    // Far more than a pipe holds: the output is drained while the child runs.
    const auto big = shell("head -c 3000000 /dev/zero | tr '\\0' x");
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->text.size(), 3000000);
}

// A tool that prints without end is stopped at the output limit, at once,
// like one that outlived its time-out; output up to the limit is kept.
TEST(VellCommandTest, OutputPastTheLimitEndsTheRun)
{
    using VellCommand::detail::Ending;
    Ending ending{};
    const auto exact = execute("/bin/sh", {"-c", "head -c 100000 /dev/zero"}, 10, 100000, &ending);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->text.size(), 100000);
    EXPECT_EQ(ending, Ending::finished);

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(execute("/bin/sh", {"-c", "exec cat /dev/zero"}, 10, 100000, &ending).has_value());
    EXPECT_EQ(ending, Ending::tooLarge);
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_FALSE(execute("/bin/sh", {"-c", "sleep 5"}, 0.2, 100000, &ending).has_value());
    EXPECT_EQ(ending, Ending::timedOut);

    // Through the runner the stop has a log line of its own. The file
    // lister lists at least this process's own listening socket.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString lsof = QString::fromUtf8(ToolPaths::lsof);
    if (!QFileInfo(lsof).isExecutable())
        GTEST_SKIP() << "no file lister here";
    const QStringList args{"-nP", "-i", "-F", "pcftPnT"};
    const qsizetype before = VellCommand::log().size();
    const qsizetype limit = VellCommand::detail::setOutputLimit(16);
    const auto out = VellCommand::run(lsof, args, 10);
    VellCommand::detail::setOutputLimit(limit);
    EXPECT_FALSE(out.has_value());
    const QString line = (QStringList{lsof} + args).join(u' ');
    EXPECT_EQ(VellCommand::log().mid(before), (QStringList{line, "TOO MUCH OUTPUT " + line}));
}

TEST(VellCommandTest, ProgramThatCannotStartGivesNothing)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const QString& path : {QStringLiteral("/nonexistent/tool"), dir.filePath("plain/below")})
        EXPECT_FALSE(execute(path, {}, 2).has_value()) << path.toStdString();
}

// At the time-out the run gives up at once, the child gets SIGTERM, and the
// child is reaped later without anyone waiting for it.
TEST(VellCommandTest, TimeOutTerminatesAndReapsTheChild)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    const QString termFile = dir.filePath("term");
    QElapsedTimer timer;
    timer.start();
    const auto out = shell("echo $$ > \"$1\"; trap 'echo term > \"$2\"; exit 0' TERM; "
                           "echo started; while :; do sleep 0.05; done",
                           2, {pidFile, termFile});
    const qint64 elapsed = timer.elapsed();
    EXPECT_FALSE(out.has_value());
    // Two seconds let even a held-back shell set its trap before the time-out;
    // the upper bound only has to stay clear of a run that never gives up.
    EXPECT_GE(elapsed, 1950);
    EXPECT_LT(elapsed, 20000);

    const pid_t pid = waitForFile(pidFile, 30000).toInt();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitForFile(termFile, 30000), "term");
    EXPECT_TRUE(goneWithin(pid, 30000));
}

// A child that closes its output and lingers cannot hold the caller past
// the time-out either.
TEST(VellCommandTest, ChildLingeringAfterItsOutputTimesOut)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    QElapsedTimer timer;
    timer.start();
    const auto out = shell("echo $$ > \"$1\"; exec sleep 30 >&-", 2, {pidFile});
    const qint64 elapsed = timer.elapsed();
    EXPECT_FALSE(out.has_value());
    EXPECT_GE(elapsed, 1950);
    EXPECT_LT(elapsed, 20000); // well short of the child's 30 s
    const pid_t pid = waitForFile(pidFile, 30000).toInt();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(goneWithin(pid, 30000));
}

// Runs on several threads keep to their own pipes: no child holds another
// run's pipe open, and none times another out.
TEST(VellCommandTest, ConcurrentRunsKeepTheirOwnPipes)
{
    const QSet<int> inherited = inheritableFds();
    QTemporaryDir dir;
    const QString started = dir.filePath("started");
    std::thread slow([&started] {
        const auto out = shell("echo started > \"$1\"; sleep 1; echo slow", 30, {started});
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->text, "slow\n");
    });
    // The slow run's pipe is open while the others start.
    EXPECT_EQ(waitForFile(started, 30000), "started");
    for (int i = 0; i < 3; ++i) {
        const auto out = shell("ls /proc/$$/fd", 10);
        ASSERT_TRUE(out.has_value());
        for (const QString& fd : out->text.split(u'\n', Qt::SkipEmptyParts)) {
            const int n = fd.toInt();
            EXPECT_TRUE(n <= 2 || inherited.contains(n)) << "child holds fd " << n;
        }
    }
    slow.join();

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 20; ++i) {
                const QString word = QStringLiteral("%1-%2").arg(t).arg(i);
                const auto out = i % 5 == 0 ? shell("sleep 0.2; echo " + word, 30) : shell("echo " + word, 30);
                if (!out || out->status != 0 || out->text != word + u'\n')
                    ++failures;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
}

// Whatever the tool started goes with it: at its time-out, and as soon as
// the tool itself has ended, even when what it left behind ignores SIGTERM
// or still holds the output. What the tool printed counts; the run does not
// wait for the output to close.
TEST(VellCommandTest, NothingTheToolStartedOutlivesTheRun)
{
    const struct {
        const char* name;
        QString script; // after noteTheTool; its children append their pids
        int children;
        double timeout;
        std::optional<QString> text; // none: the run times out
    } cases[] = {
        {"a child holding the output", "sleep 300 & echo $! >> \"$1\"; echo done", 1, 30, "done\n"},
        {"a child ignoring SIGTERM and holding the output",
         "trap '' TERM; sleep 300 & echo $! >> \"$1\"; sleep 300 & echo $! >> \"$1\"; echo done", 2, 30, "done\n"},
        {"a child that closed the output", "sleep 300 >&- & echo $! >> \"$1\"; echo done", 1, 30, "done\n"},
        {"a tool ignoring SIGTERM at its time-out",
         "trap '' TERM; sleep 300 & echo $! >> \"$1\"; echo started; exec sleep 300", 1, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath("started");
        QElapsedTimer timer;
        timer.start();
        const auto out = shell(noteTheTool + c.script, c.timeout, {file});
        const qint64 elapsed = timer.elapsed();
        const Started started = waitForStarted(file, c.children);
        ASSERT_GT(started.tool, 0) << c.name;
        EXPECT_EQ(started.group, started.tool) << c.name << ": the tool leads a group of its own";
        if (c.text) {
            EXPECT_TRUE(out.has_value()) << c.name;
            EXPECT_EQ(out.value_or(VellCommand::Output{-1, {}}).status, 0) << c.name;
            EXPECT_EQ(out.value_or(VellCommand::Output{}).text, *c.text) << c.name;
            // The time-out is far off: only the tool's own end can explain an early return.
            EXPECT_LT(elapsed, qint64(c.timeout * 1000 / 2)) << c.name;
        } else {
            EXPECT_FALSE(out.has_value()) << c.name;
        }
        EXPECT_TRUE(groupGoneWithin(started, 30000)) << c.name;
    }
}

// Quitting ends the tools still running, through the application object's
// end. Run in a child copy of this binary, which quits with a tool running.
TEST(VellCommandTest, QuittingEndsTheToolsStillRunning)
{
    const char* flag = "PM_QUIT_WITH_A_TOOL_RUNNING";
    if (qEnvironmentVariableIsSet(flag)) {
        const QString file = qEnvironmentVariable(flag);
        std::thread([file] {
            shell(noteTheTool + "trap '' TERM; sleep 300 & echo $! >> \"$1\"; exec sleep 300", 600, {file});
        }).detach();
        ASSERT_GT(waitForStarted(file, 1).tool, 0);
        return; // the process ends here, its run still waiting for the tool
    }

    QTemporaryDir dir;
    const QString file = dir.filePath("started");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(flag, file);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=VellCommandTest.QuittingEndsTheToolsStillRunning"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    const Started started = waitForStarted(file, 1);
    ASSERT_GT(started.tool, 0);
    EXPECT_TRUE(groupGoneWithin(started, 30000));
}
