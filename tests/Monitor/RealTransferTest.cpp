// A real TCP transfer to a local address that is not loopback, seen by the
// monitor through this machine's own connection source and the kernel's
// byte counters. The traffic never leaves a private network namespace the
// test makes for itself: its only interface is its own loopback device,
// which is given a documentation address (192.0.2.1) besides 127.0.0.1.
#include "MonitorFixture.h"

#include "Platform/SocketTable.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Set in the copy of this test that runs inside the private namespace.
constexpr const char* namespaceChildFlag = "PM_NETNS_CHILD";
const QString address = QStringLiteral("192.0.2.1");

QString ipTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin", "/usr/bin"});
}

// The options that make a private network namespace; a user who is not
// root also needs a user namespace of their own to be allowed to.
QStringList namespaceOptions()
{
    QStringList options{QStringLiteral("--net")};
    if (geteuid() != 0)
        options.prepend(QStringLiteral("--map-root-user"));
    return options;
}

// Bytes the kernel still holds for the peer to acknowledge.
int unacknowledged(const QTcpSocket& socket)
{
    int pending = -1;
    if (ioctl(int(socket.socketDescriptor()), TIOCOUTQ, &pending) != 0)
        return -1;
    return pending;
}

class RealTransfer : public MonitorTest {
protected:
    // One look through the production connection source.
    IngestReport look()
    {
        std::optional<IngestReport> report;
        monitor->poll([&](const IngestReport& r) { report = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return report.has_value(); }, 30000));
        return report.value_or(IngestReport());
    }

    void runInNamespace();
    void transferAndWatch();
};

// Runs this test again inside a new network namespace.
void RealTransfer::runInNamespace()
{
    const SocketTable::Look probe = SocketTable::read();
    if (!probe.ok)
        GTEST_SKIP() << "the kernel's socket table cannot be read here (" << probe.failure.toStdString()
                     << "); this test needs its byte counters";
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty() || ipTool().isEmpty())
        GTEST_SKIP() << "unshare and ip (Debian packages util-linux and iproute2) are needed to make a private "
                        "network namespace";
    QProcess tryIt;
    tryIt.setProcessChannelMode(QProcess::MergedChannels);
    tryIt.start(unshare, namespaceOptions() + QStringList{ipTool(), "link", "set", "lo", "up"});
    if (!tryIt.waitForFinished(30000) || tryIt.exitStatus() != QProcess::NormalExit || tryIt.exitCode() != 0)
        GTEST_SKIP() << "no private network namespace can be made here: " << tryIt.readAll().trimmed().toStdString();

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(namespaceChildFlag, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, namespaceOptions() + QStringList{QCoreApplication::applicationFilePath(),
                                                          QStringLiteral("--gtest_filter=") +
                                                              QString::fromUtf8(info->test_suite_name()) + u'.' +
                                                              QString::fromUtf8(info->name())});
    const bool finished = child.waitForFinished(180000);
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

void RealTransfer::transferAndWatch()
{
    ASSERT_EQ(QProcess::execute(ipTool(), {"link", "set", "lo", "up"}), 0);
    ASSERT_EQ(QProcess::execute(ipTool(), {"addr", "add", address + "/24", "dev", "lo"}), 0);

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(address), 0)) << server.errorString().toStdString();
    QTcpSocket client;
    client.connectToHost(QHostAddress(address), server.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    QTcpSocket* accepted = server.nextPendingConnection();
    ASSERT_EQ(client.localAddress(), QHostAddress(address));

    // The first look of a new database and session: both ends are listed,
    // their counters taken, nothing counted yet.
    const auto clock = TestSupport::Scoped::clock(noon);
    const IngestReport first = look();
    EXPECT_EQ(monitor->source(), "kernel") << monitor->lastProblem().value_or(QString()).toStdString();
    EXPECT_EQ(monitor->lastProblem(), std::nullopt);
    EXPECT_EQ(first.counted, 2);
    EXPECT_EQ(first.bytesIn + first.bytesOut, 0);

    // A megabyte up, 300 kB back, all of it received and acknowledged.
    constexpr qint64 up = 1'000'000, down = 300'000;
    client.write(QByteArray(up, 'u'));
    accepted->write(QByteArray(down, 'd'));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return accepted->bytesAvailable() == up && client.bytesAvailable() == down && unacknowledged(client) == 0 &&
                   unacknowledged(*accepted) == 0;
        },
        30000));

    WallClock::advance(3);
    const IngestReport second = look();
    // Each byte is counted once out of one end and once into the other.
    EXPECT_EQ(second.bytesOut, up + down);
    EXPECT_EQ(second.bytesIn, up + down);

    // Live: the rates, the graph's newest point and the client end's row.
    EXPECT_EQ(monitor->rateIn(), (up + down) / 3.0);
    EXPECT_EQ(monitor->rateOut(), (up + down) / 3.0);
    ASSERT_FALSE(monitor->graph().isEmpty());
    EXPECT_EQ(monitor->graph().last(), (RatePoint{noon + 3, (up + down) / 3.0, (up + down) / 3.0}));
    const auto row = std::find_if(monitor->live().cbegin(), monitor->live().cend(),
                                  [&](const LiveConnection& r) { return r.flow.local.port == client.localPort(); });
    ASSERT_NE(row, monitor->live().cend());
    EXPECT_EQ(row->kind, AddressKind::documentation);
    EXPECT_EQ(row->flow.remote, (Endpoint{address, server.serverPort()}));
    EXPECT_EQ(row->rateOut, up / 3.0);
    EXPECT_EQ(row->rateIn, down / 3.0);

    // History: the client end's row, the minute's traffic and the app.
    qint64 clientIn = -1, clientOut = -1;
    for (const ConnRecord& r : store->connections({}, {}, {}, {}, 100)) {
        EXPECT_EQ(r.remoteIP, address);
        if (r.remotePort == server.serverPort()) {
            clientIn = r.bytesIn;
            clientOut = r.bytesOut;
        }
    }
    EXPECT_EQ(clientOut, up);
    EXPECT_EQ(clientIn, down);
    EXPECT_EQ(store->traffic(noon - 60, noon + 60), (QList<TrafficPoint>{{noon, up + down, up + down}}));
    const auto app = store->app(row->app.key);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bytesIn, up + down);
    EXPECT_EQ(app->bytesOut, up + down);
}

TEST_F(RealTransfer, BytesToALocalAddressReachLiveRatesAndHistory)
{
    if (!qEnvironmentVariableIsSet(namespaceChildFlag))
        return runInNamespace();
    transferAndWatch();
}

} // namespace
