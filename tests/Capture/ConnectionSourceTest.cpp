/*
 * Tests how ConnectionSource builds a NetSnapshot and which source it falls back to. On macOS,
 * fromNettop runs nettop and turns to lsof when nettop gives no sockets. Elsewhere,
 * fromSocketTable asks an injected reader for the kernel's socket table and turns to lsof only
 * when that read fails. When nothing works, the source is "none". Each test injects a command
 * runner that records its calls and pins the wall clock, then checks the source, the byte-count
 * flag, the flow count, the notes and the exact commands run. A last test opens a real loopback
 * TCP pair and finds both of its ends and the listener.
 */
#include "Capture/ConnectionSource.h"

#include "Capture/NetPrinters.h"
#include "Platform/PlatformInfo.h"
#include "support/TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using std::nullopt;
using VellCommand::Output;

// The only note expected when the macOS path ends up using lsof.
const QString kLsofNote = QStringLiteral(
    "nettop was not available; showing this user's connections from lsof (no byte counts).");
// The only note expected when neither macOS tool yields anything, and the snapshot then has no
// processes.
const QString kFailedNote = QStringLiteral("Could not read the connection list (nettop and lsof both failed).");

// Reads a captured tool output from src/SelfTest/Samples. Per the cases below, the nettop sample
// yields 12 flows and the lsof sample yields 4.
QString sampleText(const char* name)
{
    return QString::fromUtf8(
        TestSupport::readFile(TestSupport::sourcePath(QStringLiteral("src/SelfTest/Samples/") + name)));
}

// One recorded call to the injected runner, so a case can check the order, arguments and timeout
// of each command.
struct Call {
    QString path;
    QStringList args;
    double timeout;
};

} // namespace

// The macOS way.
TEST(ConnectionSourceTest, FallsBackFromNettopToLsofToNothing)
{
    const QString nettop = sampleText("nettop-sample.txt");
    const QString lsof = sampleText("lsof-sample.txt");
    // A header and one process row with an empty interface and state. It parses to no sockets, so
    // the lsof fallback is still taken.
    const QString processesOnly = QStringLiteral("time,,interface,state,bytes_in,bytes_out\nt,app.1,,,5,6\n");

    // The cases show that a nonzero nettop status counts as failure even with good output. lsof
    // output with status 1 is still used.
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
    // Each case gets a fresh call list, and the clock is pinned to noon so snap.time can be
    // compared exactly.
    for (const auto& c : cases) {
        QList<Call> calls;
        const auto run = [&](const QString& path, const QStringList& args, double timeout) {
            calls.append({path, args, timeout});
            // Dispatches on the path: nettopPath gets the case's nettop answer, and anything else
            // gets the lsof answer.
            return path == ConnectionSource::nettopPath ? c.nettop : c.lsof;
        };
        const auto clock = TestSupport::Scoped::clock(TestSupport::noon);
        const NetSnapshot snap = ConnectionSource::fromNettop(run);
        EXPECT_EQ(snap.source, c.source) << c.name;
        // Byte counts are claimed only when nettop's data was used.
        EXPECT_EQ(snap.countsBytes, snap.source == u"nettop") << c.name;
        EXPECT_EQ(snap.flows.size(), c.flows) << c.name;
        EXPECT_EQ(snap.time, TestSupport::noon) << c.name;

        ASSERT_EQ(calls.size(), c.calls) << c.name;
        // nettop is always tried first, for one sample with an 8 second timeout. lsof, when tried,
        // gets 10 seconds.
        EXPECT_EQ(calls[0].path, "/usr/bin/nettop");
        EXPECT_EQ(calls[0].args, QStringList({"-L", "1", "-n", "-x"}));
        EXPECT_EQ(calls[0].timeout, 8);
        if (c.calls == 2) {
            EXPECT_EQ(calls[1].path, ConnectionSource::lsofPath);
            EXPECT_EQ(calls[1].args, QStringList({"-nP", "-i", "-F", "pcftPnT"}));
            EXPECT_EQ(calls[1].timeout, 10);
        }

        if (snap.source == u"nettop") {
            // A nettop result carries only the parser's notes for the sample, with no fallback
            // note.
            EXPECT_EQ(snap.problems.size(), 2) << "only the parser's own notes";
        } else if (snap.source == u"lsof") {
            EXPECT_EQ(snap.problems, QStringList{kLsofNote}) << c.name;
        } else {
            EXPECT_EQ(snap.problems, QStringList{kFailedNote}) << c.name;
            EXPECT_TRUE(snap.processes.isEmpty()) << c.name;
        }
    }
}

// The way everywhere but macOS: the kernel's socket table, and the file
// lister only when the table cannot be read, with a note that says why.
TEST(ConnectionSourceTest, FallsBackFromTheSocketTableToLsofToNothing)
{
    const QString lsof = sampleText("lsof-sample.txt");
    SocketTable::Look read;
    read.ok = true;
    read.sockets = {
        {SocketTable::Proto::tcp, 4, "10.0.0.2", 40000, "203.0.113.1", 443, "Established", 10, 20, 7, "app", 1}};
    read.problems = {"A note of the reader."};
    // Builds a failed read that carries the given reason and no data.
    const auto failed = [](const char* failure) { return SocketTable::Look{false, failure, {}, {}, {}, {}}; };

    // The expected notes show how the reason is worked into the text. A trailing period is dropped
    // before the semicolon, a newline becomes U+FFFD, and an empty reason leaves out the colon
    // part.
    const struct {
        const char* name;
        SocketTable::Look look;
        std::optional<Output> lsof;
        const char* source;
        QStringList problems;
    } cases[] = {
        {"table read", read, Output{0, lsof}, "kernel", {"A note of the reader."}},
        {"table unreadable",
         failed("netlink socket: Operation not permitted."),
         Output{1, lsof},
         "lsof",
         {"Could not read the kernel's socket table: netlink socket: Operation not permitted; showing this "
          "user's connections from lsof (no byte counts)."}},
        {"table unreadable, reason on two lines",
         failed("the kernel said\nno"),
         Output{0, lsof},
         "lsof",
         {QString::fromUtf8("Could not read the kernel's socket table: the kernel said\uFFFDno; showing this user's "
                            "connections from lsof (no byte counts).")}},
        {"table unreadable, no reason",
         failed(""),
         Output{0, lsof},
         "lsof",
         {"Could not read the kernel's socket table; showing this user's connections from lsof (no byte counts)."}},
        {"both failed",
         failed("no netlink"),
         Output{0, ""},
         "none",
         {"Could not read the connection list (the kernel's socket table and lsof both failed)."}},
    };
    for (const auto& c : cases) {
        QList<Call> calls;
        const auto run = [&](const QString& path, const QStringList& args, double timeout) {
            calls.append({path, args, timeout});
            return c.lsof;
        };
        const auto clock = TestSupport::Scoped::clock(TestSupport::noon);
        // The reader is a lambda, so each case controls the table result without touching the real
        // kernel.
        const NetSnapshot snap = ConnectionSource::fromSocketTable([&] { return c.look; }, run);
        EXPECT_EQ(snap.source, c.source) << c.name;
        EXPECT_EQ(snap.countsBytes, snap.source == u"kernel") << c.name;
        EXPECT_EQ(snap.problems, c.problems) << c.name;
        EXPECT_EQ(snap.time, TestSupport::noon) << c.name;
        EXPECT_EQ(snap.flows.size(), QString(c.source) == "kernel" ? 1 : QString(c.source) == "lsof" ? 4 : 0) << c.name;
        if (QString(c.source) == "kernel") {
            // A successful table read never starts lsof.
            EXPECT_TRUE(calls.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(calls.size(), 1) << c.name;
            EXPECT_EQ(calls[0].path, ConnectionSource::lsofPath);
            EXPECT_EQ(calls[0].args, QStringList({"-nP", "-i", "-F", "pcftPnT"}));
            EXPECT_EQ(calls[0].timeout, 10);
        }
    }

    // This platform takes its own way.
    bool tableRead = false;
    QList<Call> calls;
    // snapshot picks the platform's way. On macOS the reader is never called, and the runner's
    // empty answers make both nettop and lsof count as missing, giving two calls. Elsewhere the
    // read succeeds, so no command runs.
    ConnectionSource::snapshot(
        [&](const QString& path, const QStringList& args, double timeout) {
            calls.append({path, args, timeout});
            return std::optional<Output>();
        },
        [&] {
            tableRead = true;
            return read;
        });
    EXPECT_EQ(tableRead, !PlatformInfo::isMacOS);
    EXPECT_EQ(calls.size(), PlatformInfo::isMacOS ? 2 : 0);
}

// A real look at this process's own loopback sockets, once as this machine
// takes it and once with the socket table made unreadable; no look here
// starts the connection tool, which only macOS has.
TEST(ConnectionSourceTest, RealLookFindsOwnLoopbackSockets)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(30000));
    ASSERT_TRUE(server.waitForNewConnection(30000));
    QTcpSocket* accepted = server.nextPendingConnection();
    ASSERT_NE(accepted, nullptr);
    const qint64 listenPort = server.serverPort();
    const qint64 clientPort = client.localPort();

    // Probes whether this machine lets the real table be read, since the first way expects
    // "kernel" only when it does.
    const SocketTable::Look probe = SocketTable::read();
    const ConnectionSource::SocketReader unreadable = [] {
        return SocketTable::Look{false, "made to fail", {}, {}, {}, {}};
    };
    const struct {
        const char* name;
        ConnectionSource::SocketReader read;
        bool tableRead;
    } ways[] = {{"this machine's way", SocketTable::read, probe.ok}, {"the table unreadable", unreadable, false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // VellCommand::log lists the commands run. Taking only the entries after logBefore
        // isolates this snapshot's commands.
        const qsizetype logBefore = VellCommand::log().size();
        const NetSnapshot snap = ConnectionSource::snapshot(VellCommand::run, way.read);

        const QStringList lines = VellCommand::log().mid(logBefore);
        if (way.tableRead) {
            ASSERT_EQ(snap.source, "kernel") << snap.problems.join(" / ").toStdString();
            EXPECT_TRUE(snap.problems.isEmpty()) << snap.problems.join(" / ").toStdString();
            // Reading the table runs no external command.
            EXPECT_TRUE(lines.isEmpty()) << lines.join(" / ").toStdString();
        } else {
            ASSERT_EQ(snap.source, "lsof") << snap.problems.join(" / ").toStdString();
            ASSERT_FALSE(snap.problems.isEmpty());
            EXPECT_TRUE(snap.problems.last().startsWith("Could not read the kernel's socket table: "))
                << snap.problems.last().toStdString();
            // The fallback runs lsof exactly once, with these arguments.
            EXPECT_EQ(lines, QStringList({ConnectionSource::lsofPath + " -nP -i -F pcftPnT"}));
        }

        const qint32 pid = getpid();
        // Matches only this process's IPv4 TCP flows, so other sockets on the machine cannot
        // satisfy a check.
        const auto find = [&](auto pred) {
            return std::any_of(snap.flows.begin(), snap.flows.end(), [&](const FlowSample& f) {
                return f.pid == pid && f.proto == NetProto::tcp && f.family == 4 && pred(f);
            });
        };
        EXPECT_TRUE(find([&](const FlowSample& f) {
            // The listener has the server port as its local end and no remote end.
            return f.isListening() && f.local == Endpoint{"127.0.0.1", listenPort} && !f.isConnected();
        })) << "listening socket";
        EXPECT_TRUE(find([&](const FlowSample& f) {
            return f.state == u"Established" && f.local == Endpoint{"127.0.0.1", clientPort} &&
                   f.remote == Endpoint{"127.0.0.1", listenPort};
        })) << "client end";
        // The accepted socket mirrors the client's ends: the listen port is local and the client
        // port is remote.
        EXPECT_TRUE(find([&](const FlowSample& f) {
            return f.state == u"Established" && f.local == Endpoint{"127.0.0.1", listenPort} &&
                   f.remote == Endpoint{"127.0.0.1", clientPort};
        })) << "server end";
    }
}
