// Real connections that close right after their last byte, and connections
// whose owner changes halfway, seen through this machine's own connection
// source in a private network namespace: the figures a user reads must hold
// every byte that moved exactly once.
#include "MonitorFixture.h"
#include "PrivateNetwork.h"

#include "Capture/ConnectionSource.h"
#include "Platform/ProcessPath.h"
#include "Platform/SocketCloses.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

using PrivateNetwork::address4;
using PrivateNetwork::address6;

// Equal to `expected`, to the byte; but `shortIn` bytes fewer in may be
// right. The side that closes first takes the peer's FIN to have come once
// its own was acknowledged; when the peer took longer to close than its
// delayed acknowledgement (a slow run), it had not, and whatever came in
// since the last look counts one byte short.
::testing::AssertionResult near(const char* what, const Totals& got, const Totals& expected, qint64 shortIn = 0)
{
    if (got.in <= expected.in && got.in >= expected.in - shortIn && got.out == expected.out)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": in " << got.in << ", out " << got.out << "; expected in "
                                         << expected.in << ", out " << expected.out;
}

class RealClosing : public MonitorTest {
protected:
    std::optional<TestSupport::Scoped> clock;

    void SetUp() override
    {
        MonitorTest::SetUp();
        clock.emplace(TestSupport::Scoped::clock(noon));
    }
    void TearDown() override
    {
        SocketCloses::shared().setLimit(SocketCloses::defaultLimit);
        MonitorTest::TearDown();
    }

    // One look through the production connection source, 3 s after the last.
    IngestReport look()
    {
        WallClock::advance(3);
        std::optional<IngestReport> report;
        monitor->poll([&](const IngestReport& r) { report = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return report.has_value(); }, 30000));
        return report.value_or(IngestReport());
    }
    // Looks until `done`: the kernel announces a destroyed socket a moment
    // after it is gone from its table. Then one more, which must change
    // nothing.
    bool lookUntil(const std::function<bool()>& done)
    {
        const bool reached = QTest::qWaitFor(
            [&] {
                look();
                return done();
            },
            20000);
        look();
        return reached;
    }

    // A new store and a new session, for the next part of a test.
    void afresh(const QString& name)
    {
        monitor.reset();
        store = std::make_shared<VellStore>(dir.filePath(name + ".sqlite"));
        VellStore::setShared(store);
        monitor = makeMonitor();
    }

    void curlExchange(const QString& address, bool download, qint64 size, bool lookWhileOpen);
    void handOver(const QString& how, const QString& newName);
};

QString curlPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("curl"));
}

// curl downloads `size` bytes from, or uploads them to, a server of this
// test. The server holds its answer (or its reading of the upload) until a
// look has seen the connection open; then the body moves and both ends
// close right after its last byte.
void RealClosing::curlExchange(const QString& address, bool download, qint64 size, bool lookWhileOpen)
{
    ASSERT_FALSE(curlPath().isEmpty()) << "curl is needed";
    look(); // the session's first look counts nothing

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(address), 0)) << server.errorString().toStdString();
    QTemporaryFile upload;
    QStringList arguments{"-s", "-g", "-o", "/dev/null", "--noproxy", "*"};
    if (!download) {
        ASSERT_TRUE(upload.open());
        upload.write(QByteArray(size, 'u'));
        upload.flush();
        arguments << "-H"
                  << "Expect:"
                  << "--data-binary"
                  << "@" + upload.fileName();
    }
    const QString host = address.contains(u':') ? u'[' + address + u']' : address;
    arguments << "http://" + host + u':' + QString::number(server.serverPort()) + u'/';
    QProcess curl;
    curl.setStandardOutputFile(QProcess::nullDevice());
    curl.start(curlPath(), arguments);

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 10000));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->setReadBufferSize(64 * 1024); // the upload waits in the kernel
    QByteArray request;
    qsizetype headerEnd = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            request += peer->readAll();
            headerEnd = request.indexOf("\r\n\r\n");
            return headerEnd >= 0;
        },
        10000));
    headerEnd += 4;
    if (lookWhileOpen)
        look();

    qint64 sent = 0;
    const auto answer = [&](const QByteArray& body) {
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                                "\r\nConnection: close\r\n\r\n";
        sent = head.size() + body.size();
        peer->write(head);
        peer->write(body);
        peer->disconnectFromHost();
    };
    if (download) {
        answer(QByteArray(size, 'd'));
    } else {
        peer->setReadBufferSize(0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                request += peer->readAll();
                return request.size() >= headerEnd + size;
            },
            30000));
        answer({});
    }
    // The server writes while events run: no blocking wait here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, 30000));
    const qint64 received = request.size();

    if (!lookWhileOpen) {
        // Opened and closed between two looks: nobody can tell whose it was.
        for (int i = 0; i < 3; ++i)
            look();
        EXPECT_EQ(store->connectionCount(), 0);
        EXPECT_EQ(appTotals("curl").in, -1);
        EXPECT_EQ(trafficTotals().in + trafficTotals().out, 0);
        EXPECT_TRUE(monitor->live().isEmpty());
        EXPECT_EQ(monitor->lastProblem(), std::nullopt);
        return;
    }

    // Both ends are this machine's: each byte counts once out of one and
    // once into the other.
    const Totals both{sent + received, sent + received};
    // Either end may close first: the server once it has written its
    // answer, curl once it has read the whole of it, which may come before
    // the server's FIN. The end that closed first may count one byte short in.
    EXPECT_TRUE(lookUntil([&] { return near("", trafficTotals(), both, 1); }));
    EXPECT_TRUE(near("the day's traffic", trafficTotals(), both, 1));
    const QString curlKey = app("curl").key;
    EXPECT_TRUE(near("curl's history", historyTotals([&](const ConnRecord& r) { return r.appKey == curlKey; }),
                     {sent, received}, 1));
    EXPECT_TRUE(near("curl's totals", appTotals("curl"), {sent, received}, 1));
    for (const LiveConnection& row : monitor->live())
        ADD_FAILURE() << "a closed connection is still live: " << row.id.toStdString();
    EXPECT_EQ(monitor->lastProblem(), std::nullopt);
}

// A client of this test's server whose connection changes owner halfway
// (tests/support/SocketHandover.cpp): the bytes before and after the change
// each count once, the later ones for the new owner.
void RealClosing::handOver(const QString& how, const QString& newName)
{
    constexpr qint64 before = 2'000'000, after = 3'000'000;
    look();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(address4), 0)) << server.errorString().toStdString();
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    client.start(QStringLiteral(PM_SOCKET_HANDOVER), {how, address4, QString::number(server.serverPort()),
                                                      QString::number(before), QString::number(after)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 10000));
    QTcpSocket* peer = server.nextPendingConnection();
    qint64 received = 0;
    const auto receivedAll = [&](qint64 size) {
        return QTest::qWaitFor(
            [&] {
                received += peer->readAll().size();
                return received >= size;
            },
            30000);
    };
    ASSERT_TRUE(receivedAll(before));
    look();

    peer->write("g");
    if (how == u"fork") { // the parent has exited and was collected
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 10000));
    }
    ASSERT_TRUE(receivedAll(before + after));
    look();
    const auto row = std::find_if(monitor->live().cbegin(), monitor->live().cend(),
                                  [&](const LiveConnection& r) { return r.flow.remote.port == server.serverPort(); });
    ASSERT_NE(row, monitor->live().cend());
    EXPECT_EQ(row->app.name, newName);
    if (how == u"fork") {
        EXPECT_NE(row->flow.pid, client.processId());
    }
    const QString newKey = row->app.key;

    peer->write("g"); // the new owner exits, which closes the connection
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, 30000));
    // What moved: the client's bytes one way, the server's two bytes back.
    const Totals moved{before + after + 2, before + after + 2};
    // The client closes first.
    EXPECT_TRUE(lookUntil([&] { return near("", trafficTotals(), moved, 1); }));
    EXPECT_TRUE(near("the day's traffic", trafficTotals(), moved, 1));
    const quint16 port = server.serverPort();
    EXPECT_TRUE(near("the client's history", historyTotals([&](const ConnRecord& r) { return r.remotePort == port; }),
                     {2, before + after}, 1));
    EXPECT_GE(historyTotals([&](const ConnRecord& r) { return r.appKey == newKey; }).out, after);
}

TEST_F(RealClosing, ADownloadOrUploadThatClosesAtItsEndCountsEveryByteOverIPv4AndIPv6)
{
    if (!PrivateNetwork::inside())
        return PrivateNetwork::runCurrentTestInside();
    ASSERT_NO_FATAL_FAILURE(PrivateNetwork::setUp());
    const struct {
        const char* what;
        bool download;
        qint64 size;
    } transfers[] = {{"download", true, 15 * 1024 * 1024}, {"upload", false, 8 * 1024 * 1024}};
    for (const auto& transfer : transfers) {
        for (const QString& address : {address4, address6}) {
            SCOPED_TRACE(std::string(transfer.what) + " over " + address.toStdString());
            afresh(transfer.what + address.left(3));
            ASSERT_NO_FATAL_FAILURE(curlExchange(address, transfer.download, transfer.size, true));
        }
    }
}

TEST_F(RealClosing, AConnectionOpenedAndClosedBetweenTwoLooksIsNeitherShownNorCounted)
{
    if (!PrivateNetwork::inside())
        return PrivateNetwork::runCurrentTestInside();
    ASSERT_NO_FATAL_FAILURE(PrivateNetwork::setUp());
    curlExchange(address4, true, 1024 * 1024, false);
}

TEST_F(RealClosing, AConnectionHandedToAChildOrRenamedOrExecedCountsOnce)
{
    if (!PrivateNetwork::inside())
        return PrivateNetwork::runCurrentTestInside();
    ASSERT_NO_FATAL_FAILURE(PrivateNetwork::setUp());
    const struct {
        const char* how;
        const char* newName; // the process's name as the kernel keeps it (15 characters)
    } changes[] = {{"fork", "pm_socket_hando"}, {"rename", "renamed"}, {"exec", "exe"}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.how);
        afresh(change.how);
        ASSERT_NO_FATAL_FAILURE(handOver(change.how, change.newName));
    }
}

// A program whose connection a look found, and which ends before the look
// names the app (here: right after the socket table was read), is still its
// program's app: the same as its other connections', once.
TEST_F(RealClosing, AProgramThatEndsRightAfterTheLookReadItIsStillItsProgramsApp)
{
    if (!PrivateNetwork::inside())
        return PrivateNetwork::runCurrentTestInside();
    ASSERT_NO_FATAL_FAILURE(PrivateNetwork::setUp());
    monitor->identify = NetMonitor().identify; // the production one
    // The new database's first look learns what is here: nothing yet.
    look();

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(address4), 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.serverPort());
    ASSERT_EQ(::inet_pton(AF_INET, address4.toLatin1().constData(), &to.sin_addr), 1);
    // A copy of this program connects and waits to be ended.
    struct Child {
        pid_t pid = -1;
        void end()
        {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            pid = -1;
        }
        ~Child() { end(); }
    } child;
    child.pid = ::fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 10000));
    server.nextPendingConnection();
    const qint32 childPid = child.pid;

    monitor->snapshotProvider = [&] {
        NetSnapshot snapshot = ConnectionSource::snapshot();
        child.end();
        return snapshot;
    };
    const IngestReport report = look();
    const std::optional<QString> program = ProcessPath::executable(qint32(::getpid()));
    ASSERT_TRUE(program.has_value());
    // The connection's two ends: the ended copy's and this process's.
    const auto rowOf = [&](qint32 pid) -> std::optional<LiveConnection> {
        for (const LiveConnection& row : monitor->live()) {
            if (row.flow.pid == pid)
                return row;
        }
        return std::nullopt;
    };
    const std::optional<LiveConnection> ended = rowOf(childPid);
    const std::optional<LiveConnection> own = rowOf(qint32(::getpid()));
    ASSERT_TRUE(ended && own);
    EXPECT_EQ(ended->flow.remote.port, server.serverPort());
    EXPECT_EQ(own->flow.remote.port, ended->flow.local.port);
    EXPECT_EQ(ended->app.key, *program);
    EXPECT_EQ(own->app.key, *program);
    ASSERT_EQ(store->apps().size(), 1);
    EXPECT_EQ(store->apps()[0].key, *program);
    ASSERT_EQ(report.alerts.size(), 1);
    EXPECT_EQ(report.alerts[0].kind, AlertKind::newApp);
    EXPECT_EQ(report.alerts[0].appKey, *program);
}

// Notices lost (here: no room for any) leave the last bytes of the
// connections that closed uncounted, and say so; nothing counts twice.
TEST_F(RealClosing, LostNoticesAreSaidAndNothingCountsTwice)
{
    if (!PrivateNetwork::inside())
        return PrivateNetwork::runCurrentTestInside();
    ASSERT_NO_FATAL_FAILURE(PrivateNetwork::setUp());
    SocketCloses::shared().setLimit(0);
    look();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(address4), 0));
    constexpr int pairs = 8;
    constexpr qint64 first = 100'000, rest = 200'000;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::vector<QTcpSocket*> peers;
    for (int i = 0; i < pairs; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress(address4), server.serverPort());
        ASSERT_TRUE(clients.back()->waitForConnected(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
        peers.push_back(server.nextPendingConnection());
        clients.back()->write(QByteArray(first, 'a'));
    }
    qint64 received = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QTcpSocket* peer : peers)
                received += peer->readAll().size();
            return received == pairs * first;
        },
        30000));
    look();
    const Totals seen = trafficTotals();

    for (auto& client : clients) {
        client->write(QByteArray(rest, 'b'));
        client->disconnectFromHost();
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QTcpSocket* peer : peers) {
                received += peer->readAll().size();
                if (peer->state() == QAbstractSocket::UnconnectedState)
                    continue;
                if (peer->bytesAvailable() == 0 && received == pairs * (first + rest))
                    peer->disconnectFromHost();
            }
            return std::all_of(peers.begin(), peers.end(),
                               [](QTcpSocket* p) { return p->state() == QAbstractSocket::UnconnectedState; });
        },
        30000));
    const QString lost = QStringLiteral(
        "Some connections closed faster than they could be followed; what they moved since the last look was not "
        "counted.");
    EXPECT_TRUE(lookUntil([&] { return monitor->lastProblem() == lost; }));
    // Ten more looks: whatever still comes in counts at most once.
    for (int i = 0; i < 10; ++i)
        look();
    const Totals counted = trafficTotals();
    EXPECT_GE(counted.in, seen.in);
    EXPECT_LE(counted.in, pairs * (first + rest) + pairs * 4);
    EXPECT_LE(counted.out, pairs * (first + rest) + pairs * 4);
}

} // namespace
