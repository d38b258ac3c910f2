#include "Platform/QuitSignals.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <unistd.h>

// The handlers stay for the life of the process, so each case runs in a copy
// of this test binary: it reports every signal taken, then lets go of its
// QuitSignals and waits for a line on its input.
namespace {

constexpr const char* childFlag = "PM_QUIT_SIGNALS_CHILD"; // the number of signals to report

void say(const std::string& line)
{
    std::printf("QUIT-SIGNALS %s\n", line.c_str());
    std::fflush(stdout);
}

void reportSignals(int count)
{
    {
        QuitSignals quits;
        ASSERT_TRUE(quits.taking());
        QEventLoop loop;
        int taken = 0;
        QObject::connect(&quits, &QuitSignals::received, &loop, [&](int signal) {
            say("signal " + std::to_string(signal));
            if (++taken == count)
                loop.quit();
        });
        say("ready");
        loop.exec();
    }
    say("none alive");
    char line[8];
    while (read(STDIN_FILENO, line, sizeof line) < 0 && errno == EINTR) {}
    say("still here");
}

void send(const TestSupport::PrintingChild& child, int signal)
{
    ::kill(pid_t(child.process.processId()), signal);
}

} // namespace

// Each signal reaches the main thread once, in the order sent, and ends
// nothing; one the program was started ignoring stays ignored; with no
// QuitSignals alive a signal is dropped and still ends nothing.
TEST(QuitSignals, TakesTheSignalsThatAskAProgramToEnd)
{
    if (qEnvironmentVariableIsSet(childFlag)) {
        reportSignals(qEnvironmentVariableIntValue(childFlag));
        return;
    }
    const struct {
        const char* name;
        bool hangUpIgnored; // as nohup starts a program
        QList<int> sent;
        QList<int> taken;
    } cases[] = {
        {"all three", false, {SIGTERM, SIGINT, SIGHUP}, {SIGTERM, SIGINT, SIGHUP}},
        {"started ignoring SIGHUP", true, {SIGHUP, SIGINT, SIGTERM}, {SIGINT, SIGTERM}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::PrintingChild child("QUIT-SIGNALS");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(childFlag, QString::number(c.taken.size()));
        child.process.setProcessEnvironment(env);
        if (c.hangUpIgnored)
            child.process.setChildProcessModifier([] { signal(SIGHUP, SIG_IGN); });
        child.process.start(QCoreApplication::applicationFilePath(),
                            {"--gtest_filter=QuitSignals.TakesTheSignalsThatAskAProgramToEnd"});
        ASSERT_TRUE(child.printed("ready")) << child.output.toStdString();
        qsizetype next = 0;
        for (const int signal : c.sent) {
            send(child, signal);
            // An ignored signal is dropped as it is sent; the next one
            // reported shows it left no trace.
            if (c.taken.contains(signal)) {
                EXPECT_TRUE(child.printed("signal " + QByteArray::number(signal))) << child.output.toStdString();
            }
        }
        const QByteArray reported = child.output;
        for (const int signal : c.taken) {
            const qsizetype at = reported.indexOf("QUIT-SIGNALS signal " + QByteArray::number(signal) + '\n');
            EXPECT_GT(at, next) << signal;
            next = at;
        }
        EXPECT_EQ(reported.count("QUIT-SIGNALS signal "), c.taken.size()) << reported.toStdString();

        ASSERT_TRUE(child.printed("none alive")) << child.output.toStdString();
        send(child, SIGTERM);
        EXPECT_TRUE(child.process.write("go\n") == 3 && child.process.waitForBytesWritten(60000));
        EXPECT_TRUE(child.printed("still here")) << child.output.toStdString();
        EXPECT_TRUE(child.process.waitForFinished(120000));
        child.output += child.process.readAllStandardOutput();
        EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.process.exitCode(), 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
    }
}
