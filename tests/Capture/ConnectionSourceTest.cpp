#include "Capture/ConnectionSource.h"

#include "Capture/NetPrinters.h"
#include "support/TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using VellCommand::Output;
using std::nullopt;

const QString kLsofNote =
    QStringLiteral("nettop was not available; showing this user's connections from lsof (no byte counts).");
const QString kFailedNote = QStringLiteral("Could not read the connection list (nettop and lsof both failed).");

QString sampleText(const char* name)
{
    return QString::fromUtf8(
        TestSupport::readFile(TestSupport::sourcePath(QStringLiteral("src/SelfTest/Samples/") + name)));
}

struct Call {
    QString path;
    QStringList args;
    double timeout;
};

} // namespace

TEST(ConnectionSourceTest, FallsBackFromNettopToLsofToNothing)
{
    const QString nettop = sampleText("nettop-sample.txt");
    const QString lsof = sampleText("lsof-sample.txt");
    const QString processesOnly = QStringLiteral("time,,interface,state,bytes_in,bytes_out\nt,app.1,,,5,6\n");

    const struct {
        const char* name;
        std::optional<Output> nettop;
        std::optional<Output> lsof;
        const char* source;
        int calls;
        qsizetype flows;
    } cases[] = {
        {"nettop with sockets", Output{0, nettop}, Output{0, lsof}, "nettop", 1, 12},
        {"nettop without sockets", Output{0, processesOnly}, Output{0, lsof}, "lsof", 2, 4},
        {"nettop missing, lsof status 1", nullopt, Output{1, lsof}, "lsof", 2, 4},
        {"nettop status 1, lsof silent", Output{1, nettop}, Output{0, ""}, "none", 2, 0},
        {"both missing", nullopt, nullopt, "none", 2, 0},
    };
    for (const auto& c : cases) {
        QList<Call> calls;
        const auto run = [&](const QString& path, const QStringList& args, double timeout) {
            calls.append({path, args, timeout});
            return path == ConnectionSource::nettopPath ? c.nettop : c.lsof;
        };
        const auto clock = TestSupport::Scoped::clock(TestSupport::noon);
        const NetSnapshot snap = ConnectionSource::snapshot(run);
        EXPECT_EQ(snap.source, c.source) << c.name;
        EXPECT_EQ(snap.flows.size(), c.flows) << c.name;
        EXPECT_EQ(snap.time, TestSupport::noon) << c.name;

        ASSERT_EQ(calls.size(), c.calls) << c.name;
        EXPECT_EQ(calls[0].path, "/usr/bin/nettop");
        EXPECT_EQ(calls[0].args, QStringList({"-L", "1", "-n", "-x"}));
        EXPECT_EQ(calls[0].timeout, 8);
        if (c.calls == 2) {
            EXPECT_EQ(calls[1].path, ConnectionSource::lsofPath);
            EXPECT_EQ(calls[1].args, QStringList({"-nP", "-i", "-F", "pcftPnT"}));
            EXPECT_EQ(calls[1].timeout, 10);
        }

        if (snap.source == u"nettop") {
            EXPECT_EQ(snap.problems.size(), 2) << "only the parser's own notes";
        } else if (snap.source == u"lsof") {
            EXPECT_EQ(snap.problems, QStringList{kLsofNote}) << c.name;
        } else {
            EXPECT_EQ(snap.problems, QStringList{kFailedNote}) << c.name;
            EXPECT_TRUE(snap.processes.isEmpty()) << c.name;
        }
    }
}

// On this machine the connection tool is missing, so a real look comes from
// the fallback and must show this process's own loopback sockets.
TEST(ConnectionSourceTest, RealLookFindsOwnLoopbackSockets)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(30000));
    ASSERT_TRUE(server.waitForNewConnection(30000));
    QTcpSocket* accepted = server.nextPendingConnection();
    ASSERT_NE(accepted, nullptr);
    const qint64 listenPort = server.serverPort();
    const qint64 clientPort = client.localPort();

    const qsizetype logBefore = VellCommand::log().size();
    const NetSnapshot snap = ConnectionSource::snapshot();

    ASSERT_EQ(snap.source, "lsof") << snap.problems.join(" / ").toStdString();
    ASSERT_FALSE(snap.problems.isEmpty());
    EXPECT_EQ(snap.problems.last(), kLsofNote);

    const qint32 pid = getpid();
    const auto find = [&](auto pred) {
        return std::any_of(snap.flows.begin(), snap.flows.end(), [&](const FlowSample& f) {
            return f.pid == pid && f.proto == NetProto::tcp && f.family == 4 && pred(f);
        });
    };
    EXPECT_TRUE(find([&](const FlowSample& f) {
        return f.isListening() && f.local == Endpoint{"127.0.0.1", listenPort} && !f.isConnected();
    })) << "listening socket";
    EXPECT_TRUE(find([&](const FlowSample& f) {
        return f.state == u"Established" && f.local == Endpoint{"127.0.0.1", clientPort}
            && f.remote == Endpoint{"127.0.0.1", listenPort};
    })) << "client end";
    EXPECT_TRUE(find([&](const FlowSample& f) {
        return f.state == u"Established" && f.local == Endpoint{"127.0.0.1", listenPort}
            && f.remote == Endpoint{"127.0.0.1", clientPort};
    })) << "server end";

    const QStringList lines = VellCommand::log().mid(logBefore);
    EXPECT_EQ(lines, QStringList({"/usr/bin/nettop -L 1 -n -x", ConnectionSource::lsofPath + " -nP -i -F pcftPnT"}));
}
