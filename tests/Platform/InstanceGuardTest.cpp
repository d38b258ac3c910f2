#include "Platform/InstanceGuard.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Says `bytes` on a fresh connection, then hangs up (or keeps it open).
std::unique_ptr<QLocalSocket> say(const QString& path, const QByteArray& bytes, bool hangUp = true)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    EXPECT_TRUE(socket->waitForConnected(30000));
    socket->write(bytes);
    socket->waitForBytesWritten(2000);
    if (hangUp)
        socket->disconnectFromServer();
    return socket;
}

const char* const childFolder = "PM_GUARD_CHILD_FOLDER";

} // namespace

TEST(InstanceGuard, ALaterCopyAsksTheFirstAndStays)
{
    QTemporaryDir dir;
    InstanceGuard first(dir.path()), second(dir.path());
    QSignalSpy asked(&first, &InstanceGuard::activationRequested);
    ASSERT_TRUE(first.claim());
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(asked.wait(20000));
    EXPECT_EQ(asked.size(), 1);
    // The answers are kept.
    EXPECT_TRUE(first.claim());
    EXPECT_FALSE(second.claim());
    QTest::qWait(50);
    EXPECT_EQ(asked.size(), 1);
}

TEST(InstanceGuard, OnlyTheOneWordIsHeard)
{
    QTemporaryDir dir;
    InstanceGuard guard(dir.path());
    ASSERT_TRUE(guard.claim());
    QSignalSpy asked(&guard, &InstanceGuard::activationRequested);
    const QByteArray refused[] = {"",
                                  "hello",
                                  "ACTIVATE",
                                  "activate\n",
                                  "activatex",
                                  "activate activate",
                                  QByteArray(1 << 20, 'a'),
                                  QByteArray("activate") + QByteArray(1 << 20, '\0')};
    for (const QByteArray& bytes : refused) {
        auto socket = say(guard.socketPath(), bytes);
        QTest::qWait(30);
    }
    QTest::qWait(200);
    EXPECT_EQ(asked.size(), 0);

    // The word in pieces is still the word.
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(guard.socketPath());
    ASSERT_TRUE(socket->waitForConnected(30000));
    socket->write("activ");
    socket->waitForBytesWritten(2000);
    QTest::qWait(50);
    socket->write("ate");
    socket->waitForBytesWritten(2000);
    socket->disconnectFromServer();
    EXPECT_TRUE(asked.wait(20000));
}

TEST(InstanceGuard, ASecondConnectionWhileOneIsReadIsDropped)
{
    QTemporaryDir dir;
    InstanceGuard guard(dir.path());
    ASSERT_TRUE(guard.claim());
    QSignalSpy asked(&guard, &InstanceGuard::activationRequested);

    auto holder = say(guard.socketPath(), "act", false);
    QTest::qWait(100);
    auto second = say(guard.socketPath(), "activate");
    QTest::qWait(300);
    EXPECT_EQ(asked.size(), 0);

    // The silent connection is dropped after its time; the next one is heard.
    EXPECT_TRUE(QTest::qWaitFor([&] { return holder->state() == QLocalSocket::UnconnectedState; },
                                InstanceGuard::readTimeoutMs + 2000));
    holder->write("ivate");
    holder->disconnectFromServer();
    QTest::qWait(100);
    EXPECT_EQ(asked.size(), 0);
    auto third = say(guard.socketPath(), "activate");
    EXPECT_TRUE(asked.wait(20000));
}

TEST(InstanceGuard, AnotherUserIsNotHeard)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "speaking as another user needs the superuser";
    QTemporaryDir dir;
    // Open the folder so the other user can reach the socket at all.
    chmod(dir.path().toLocal8Bit().constData(), 0777);
    InstanceGuard guard(dir.path());
    ASSERT_TRUE(guard.claim());
    chmod(guard.socketPath().toLocal8Bit().constData(), 0777);
    QSignalSpy asked(&guard, &InstanceGuard::activationRequested);

    const QByteArray path = guard.socketPath().toLocal8Bit();
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        // The guard may turn the stranger away before the word is out (a
        // refused connection, or a reset or closed one under the write): that
        // is not being heard either. Any other failure means the test never
        // spoke at all.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(errno == ECONNREFUSED ? 5 : 3);
        // No SIGPIPE: a closed connection is an answer here, not a crash.
        const ssize_t sent = send(fd, "activate", 8, MSG_NOSIGNAL);
        const int error = errno;
        close(fd);
        if (sent == 8)
            _exit(0);
        _exit(sent < 0 && (error == EPIPE || error == ECONNRESET) ? 5 : 4);
    }
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0)
        QTest::qWait(10);
    ASSERT_TRUE(WIFEXITED(status));
    // 0: the word was sent; 5: the guard refused the connection before it was.
    ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 5) << WEXITSTATUS(status);
    QTest::qWait(300);
    EXPECT_EQ(asked.size(), 0);
}

namespace {

const char* const childRelease = "PM_GUARD_CHILD_RELEASE";

// A copy of the test program standing in for a copy of the application: it
// claims and says which it is. The first one keeps the lock until the test lets
// it go, so a copy that starts late under load still finds it held.
void runAsCopy(const QString& folder, const QString& release)
{
    InstanceGuard guard(folder);
    int asked = 0;
    QObject::connect(&guard, &InstanceGuard::activationRequested, [&] { ++asked; });
    if (!guard.claim()) {
        std::printf("COPY second\n");
        return;
    }
    std::printf("COPY first\n");
    std::fflush(stdout);
    // The bound only keeps a lost copy from living on after a failed test.
    (void)QTest::qWaitFor([&] { return asked > 0 && QFile::exists(release); }, 150000);
    std::printf("COPY asked %d\n", asked);
}

} // namespace

TEST(InstanceGuard, CopiesStartedTogetherLeaveOne)
{
    if (qEnvironmentVariableIsSet(childFolder)) {
        runAsCopy(qEnvironmentVariable(childFolder), qEnvironmentVariable(childRelease));
        return;
    }
    QTemporaryDir dir, control;
    const QString release = control.filePath("release");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childFolder, dir.path());
    env.insert(childRelease, release);
    std::vector<std::unique_ptr<QProcess>> copies;
    std::vector<QByteArray> outs(3);
    for (int i = 0; i < 3; ++i) {
        auto copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(env);
        copy->start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=InstanceGuard.CopiesStartedTogetherLeaveOne"});
        copies.push_back(std::move(copy));
    }
    // Every copy says which it is before the first may let go of the lock.
    const auto reported = [&] {
        for (size_t i = 0; i < copies.size(); ++i) {
            outs[i] += copies[i]->readAllStandardOutput();
            if (!outs[i].contains("COPY first") && !outs[i].contains("COPY second")) {
                if (copies[i]->state() == QProcess::NotRunning)
                    return true; // gone without a word: the counts below say so
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(reported, 120000));
    QFile(release).open(QIODevice::WriteOnly);
    int first = 0, second = 0;
    bool heard = false;
    for (size_t i = 0; i < copies.size(); ++i) {
        // A copy may be gone already, which waitForFinished counts as a failure.
        ASSERT_TRUE(copies[i]->state() == QProcess::NotRunning || copies[i]->waitForFinished(120000));
        outs[i] += copies[i]->readAllStandardOutput();
        const QByteArray& out = outs[i];
        first += out.contains("COPY first");
        second += out.contains("COPY second");
        heard = heard || (out.contains("COPY asked") && !out.contains("COPY asked 0"));
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_TRUE(heard);
}
