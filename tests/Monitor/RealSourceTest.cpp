// A monitor on this machine's own connection tools, with only loopback
// traffic of its own making.
#include "MonitorFixture.h"

#include "Platform/SocketTable.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

class RealSource : public MonitorTest {};

TEST_F(RealSource, ALoopbackListenerIsListedAndItsTrafficIsNotStored)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 30000));
    QTcpSocket* accepted = server.nextPendingConnection();
    client.write(QByteArray(4096, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted->bytesAvailable() >= 4096; }, 30000));

    // The kernel's socket table where it can be read, else the file lister.
    const QString source = SocketTable::read().ok ? "kernel" : "lsof";
    auto m = std::make_unique<NetMonitor>(); // the production provider and app resolver
    m->engine().notifier = {};
    std::optional<IngestReport> report;
    for (int i = 0; i < 2; ++i) {
        report.reset();
        m->poll([&](const IngestReport& r) { report = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return report.has_value(); }, 30000));
        accepted->write(QByteArray(1024, 'y'));
    }
    EXPECT_EQ(m->source(), source) << m->lastProblem().value_or(QString()).toStdString();

    const qint32 pid = qint32(QCoreApplication::applicationPid());
    const auto ours = std::find_if(m->listening().cbegin(), m->listening().cend(),
                                   [&](const ListeningSocket& s) { return s.port == server.serverPort(); });
    ASSERT_NE(ours, m->listening().cend());
    EXPECT_EQ(ours->address, "127.0.0.1");
    EXPECT_EQ(ours->proto, NetProto::tcp);
    EXPECT_FALSE(ours->exposed());

    // Both ends of the loopback connection are live rows of this process,
    // and nothing of them reached the store.
    int loopbackRows = 0;
    for (const auto& row : m->live()) {
        if (row.flow.pid == pid) {
            EXPECT_EQ(row.kind, AddressKind::loopback);
            EXPECT_EQ(store->app(row.app.key), std::nullopt);
            ++loopbackRows;
        }
    }
    EXPECT_EQ(loopbackRows, 2);
    for (const auto& row : store->connections({}, {}, {}, {}, 100000)) {
        const auto ip = IPAddress::parse(row.remoteIP);
        EXPECT_FALSE(ip && ip->kind() == AddressKind::loopback) << row.remoteIP.toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM connections WHERE remote_port = " + QString::number(server.serverPort())), 0);
}

} // namespace
