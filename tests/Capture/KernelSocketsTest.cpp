/*
 * Checks KernelSockets::convert, which turns a SocketTable::Look (open sockets, closed sockets,
 * left-out cookies and problems) into a NetSnapshot stamped with the given time and the source
 * "kernel". The local socket() helper fills a Socket by position so each case fits on one line;
 * cookie, program and firstLook are set afterwards where a test needs them. The three tests cover
 * one socket becoming one flow and one process, sockets grouped by process with a shared socket
 * counted once, and closed sockets handed on apart from the live flows.
 */
#include "Capture/KernelSockets.h"

#include "Capture/NetPrinters.h"

#include <gtest/gtest.h>

namespace {

using SocketTable::Proto;
using SocketTable::Socket;
using std::nullopt;

// Expected side for a wildcard with no port. The cases show a remote of "*" with port 0 turning
// into this, so port 0 reads as no port at all.
const Endpoint kAny{"*", nullopt};

// Arguments follow the order of Socket's fields, so the brace list returns them as given; any
// later fields keep their defaults.
Socket socket(Proto proto, int family, const QString& local, quint16 localPort, const QString& remote,
              quint16 remotePort, const QString& state, qint64 in, qint64 out, qint32 pid, const QString& process,
              quint64 inode)
{
    return {proto, family, local, localPort, remote, remotePort, state, in, out, pid, process, inode};
}

} // namespace

// Each case converts a Look holding a single socket and expects exactly that flow, plus one
// process entry with the flow's name, pid and bytes. iface is empty in every expected flow because
// socket() takes no interface. The last case shows the name being scrubbed: the newline, the
// escape and U+2028 each become U+FFFD, while the blank stays.
TEST(KernelSocketsTest, EachSocketBecomesTheFlowTheToolsWouldReport)
{
    const struct {
        const char* name;
        Socket socket;
        FlowSample flow;
    } cases[] = {
        {"TCP connection",
         socket(Proto::tcp, 4, "192.168.1.20", 50000, "88.198.12.5", 443, "Established", 1500, 400, 900, "firefox", 11),
         {NetProto::tcp,
          4,
          {"192.168.1.20", 50000},
          {"88.198.12.5", 443},
          "",
          "Established",
          1500,
          400,
          900,
          "firefox"}},
        {"TCP listener on every IPv6 address",
         socket(Proto::tcp, 6, "*", 8080, "*", 0, "Listen", 0, 0, 901, "server", 12),
         {NetProto::tcp, 6, {"*", 8080}, kAny, "", "Listen", 0, 0, 901, "server"}},
        {"TCP still connecting",
         socket(Proto::tcp, 6, "2001:db8::5", 52000, "2001:db8::9", 22, "SynSent", 0, 0, 902, "ssh", 13),
         {NetProto::tcp, 6, {"2001:db8::5", 52000}, {"2001:db8::9", 22}, "", "SynSent", 0, 0, 902, "ssh"}},
        {"UDP bound, not connected",
         socket(Proto::udp, 4, "*", 5353, "*", 0, "", 0, 0, 903, "avahi-daemon", 14),
         {NetProto::udp, 4, {"*", 5353}, kAny, "", "", 0, 0, 903, "avahi-daemon"}},
        {"UDP connected, no port of its own yet",
         socket(Proto::udp, 6, "::1", 0, "2001:db8::53", 53, "", 0, 0, 904, "resolver", 15),
         {NetProto::udp, 6, {"::1", nullopt}, {"2001:db8::53", 53}, "", "", 0, 0, 904, "resolver"}},
        {"a name with blanks and control characters",
         socket(Proto::tcp, 4, "10.0.0.2", 40000, "10.0.0.1", 80, "Established", 1, 2, 905,
                QString::fromUtf8("My App\n\x1b[2J\u2028x"), 16),
         {NetProto::tcp,
          4,
          {"10.0.0.2", 40000},
          {"10.0.0.1", 80},
          "",
          "Established",
          1,
          2,
          905,
          QString::fromUtf8("My App\uFFFD\uFFFD[2J\uFFFDx")}},
    };
    for (const auto& c : cases) {
        SocketTable::Look look;
        look.ok = true;
        look.sockets = {c.socket};
        const NetSnapshot snap = KernelSockets::convert(look, 7);
        EXPECT_EQ(snap.time, 7) << c.name;
        EXPECT_EQ(snap.source, "kernel") << c.name;
        // Kernel snapshots carry real byte counts, so countsBytes must be set.
        EXPECT_TRUE(snap.countsBytes) << c.name;
        EXPECT_TRUE(snap.problems.isEmpty()) << c.name;
        EXPECT_EQ(snap.flows, QList<FlowSample>{c.flow}) << c.name;
        // The list is wrapped in parentheses because the commas inside its braces would otherwise
        // split the EXPECT_EQ macro arguments.
        EXPECT_EQ(snap.processes, (QList<ProcessSample>{{c.flow.process, c.flow.pid, c.flow.bytesIn, c.flow.bytesOut}}))
            << c.name;
    }
}

// The monitor names a process once for each run of its flows, and counts a
// socket's bytes once: one process's flows come together, a socket several
// processes hold belongs to the lowest process id, and each process carries
// the sum of its flows' bytes.
TEST(KernelSocketsTest, FlowsComeByProcessAndASharedSocketCountsOnce)
{
    SocketTable::Look look;
    look.ok = true;
    // Pid 20 named "a" owns three sockets scattered through the list, and inode 2 is held by pids
    // 31 and 30. The expected order pulls a's sockets together in input order and keeps only pid
    // 30's copy of the port 80 listener. Pid 20 under the name "renamed" stays a process of its
    // own, so processes are told apart by name as well as pid.
    look.sockets = {
        socket(Proto::tcp, 4, "10.0.0.2", 40001, "203.0.113.1", 443, "Established", 100, 10, 20, "a", 1),
        socket(Proto::tcp, 4, "*", 80, "*", 0, "Listen", 0, 0, 31, "nginx", 2), // a worker
        socket(Proto::tcp, 4, "10.0.0.2", 40002, "203.0.113.2", 443, "Established", 200, 20, 20, "a", 3),
        socket(Proto::tcp, 4, "*", 80, "*", 0, "Listen", 0, 0, 30, "nginx", 2), // the master
        socket(Proto::udp, 4, "*", 5353, "*", 0, "", 0, 0, 20, "a", 4),
        socket(Proto::tcp, 4, "10.0.0.2", 40003, "203.0.113.3", 443, "Established", 5, 5, 20, "renamed", 5),
    };
    look.problems = {"1 malformed message skipped."};
    const NetSnapshot snap = KernelSockets::convert(look, 7);

    QStringList order;
    for (const FlowSample& f : snap.flows)
        order << QString::number(f.pid) + u' ' + f.process + u' ' + f.local.text();
    EXPECT_EQ(order, QStringList({"20 a 10.0.0.2:40001", "20 a 10.0.0.2:40002", "20 a *:5353", "30 nginx *:80",
                                  "20 renamed 10.0.0.2:40003"}));
    // Worked totals: a has 100 + 200 + 0 = 300 bytes in and 10 + 20 + 0 = 30 out; the dropped copy
    // of the shared listener adds nothing.
    EXPECT_EQ(snap.processes, (QList<ProcessSample>{{"a", 20, 300, 30}, {"nginx", 30, 0, 0}, {"renamed", 20, 5, 5}}));
    EXPECT_EQ(snap.problems, QStringList{"1 malformed message skipped."});

    // A successful read with no sockets gives no flows; the six braces fill the Look's fields in
    // order, ok first.
    EXPECT_TRUE(KernelSockets::convert(SocketTable::Look{true, {}, {}, {}, {}, {}}, 7).flows.isEmpty());
}

// A closed socket is no process's flow any more: it is handed on apart, under
// its last owner, and keeps the key the flow had; every flow carries its
// socket's cookie, which tells the same socket under a new owner, and its
// owner's program, which names the app once the owner has ended.
TEST(KernelSocketsTest, ClosedSocketsComeApartUnderTheirLastOwner)
{
    SocketTable::Look look;
    look.ok = true;
    Socket open = socket(Proto::tcp, 4, "10.0.0.2", 40001, "203.0.113.1", 443, "Established", 100, 10, 20, "a", 1);
    open.cookie = 71;
    open.program = QStringLiteral("/usr/bin/a");
    // The closed socket has its own pid, inode 0, a control character in its name and firstLook
    // set, so the expected flow shows which of these are carried over and which are scrubbed.
    Socket closed = socket(Proto::tcp, 4, "10.0.0.2", 40002, "203.0.113.2", 443, "FinWait1", 900, 90, 21,
                           QString::fromUtf8("dl\x1b"), 0);
    closed.cookie = 72;
    closed.firstLook = true;
    closed.program = QStringLiteral("/opt/dl/bin/dl");
    look.sockets = {open};
    look.closed = {closed};
    look.leftOut = {73, 74};
    const NetSnapshot snap = KernelSockets::convert(look, 7);

    ASSERT_EQ(snap.flows.size(), 1);
    EXPECT_EQ(snap.flows[0].socket, 71u);
    EXPECT_EQ(snap.flows[0].program, u"/usr/bin/a");
    // Only the open socket's owner is listed as a process; the closed socket adds no process entry
    // and none of its bytes.
    EXPECT_EQ(snap.processes.size(), 1);
    EXPECT_EQ(snap.leftOutSockets, (QList<quint64>{73, 74}));
    // Past the ten fields every flow has, the closed flow carries cookie 72, firstLook and the
    // program, and its name now ends in U+FFFD.
    const FlowSample expected{NetProto::tcp,
                              4,
                              {"10.0.0.2", 40002},
                              {"203.0.113.2", 443},
                              "",
                              "FinWait1",
                              900,
                              90,
                              21,
                              QStringLiteral("dl\uFFFD"),
                              72,
                              true,
                              QStringLiteral("/opt/dl/bin/dl")};
    EXPECT_EQ(snap.closed, QList<FlowSample>{expected});
    // key() joins the pid, the scrubbed name, the protocol with its family, and both endpoint
    // texts with '|'; the cookie, the program and the byte counts play no part in it.
    EXPECT_EQ(snap.closed[0].key(), QStringLiteral("21|dl\uFFFD|tcp4|10.0.0.2:40002|203.0.113.2:443"));
}
