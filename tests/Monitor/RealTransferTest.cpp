// A real TCP transfer to a local address that is not loopback, seen by the
// monitor through this machine's own connection source and the kernel's
// byte counters, in a private network namespace.
#include "MonitorFixture.h"
#include "PrivateNetwork.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <sys/ioctl.h>

namespace {

const QString address = PrivateNetwork::address4;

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

    void transferAndWatch();
};

void RealTransfer::transferAndWatch()
{
    ASSERT_NO_FATAL_FAILURE(PrivateNetwork::setUp());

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
    if (!PrivateNetwork::inside())
        return PrivateNetwork::runCurrentTestInside();
    transferAndWatch();
}

} // namespace
