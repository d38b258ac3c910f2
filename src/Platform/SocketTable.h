#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The machine's TCP and UDP sockets (IPv4 and IPv6) with their owning
// processes and, for TCP, the kernel's cumulative byte counters, read from
// the kernel's socket-diagnostics interface and /proc on Linux. Elsewhere
// the table cannot be read and `read()` says so. Blocks for a few
// milliseconds, so callers run it off the main thread; never writes anything
// and never asks for more rights than the process has.
namespace SocketTable {

enum class Proto { tcp, udp };

struct Socket {
    Proto proto = Proto::tcp;
    int family = 4;       // 4 or 6
    QString localAddress; // numeric, without brackets; "*" for the any-address
    quint16 localPort = 0;
    QString remoteAddress; // numeric, without brackets; "*" while not connected
    quint16 remotePort = 0;
    // TCP: "Listen", "Established", "SynSent", "SynReceived", "FinWait1",
    // "FinWait2", "TimeWait", "Close", "CloseWait", "LastAck", "Closing";
    // UDP: empty.
    QString state;
    // TCP: the data received and the data sent to the peer since the socket
    // was made, without the SYN and FIN the kernel counts among them (see
    // SockDiag::Entry). UDP: the kernel keeps no such counters, so both stay 0.
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
    qint32 pid = 0;
    QString process; // the process's command name, as /proc/<pid>/comm gives it
    quint64 inode = 0;
    // The kernel's number for the socket, the same for its whole life and
    // never given to another: it tells the same socket across a change of
    // owner (a fork, an exec, a new name) and after the owner let it go.
    quint64 cookie = 0;
    // TCP: this side sent the SYN (no listener holds its port), rather than
    // took the connection in.
    bool opened = false;
    // Among a look's closed sockets: one this look was the first to list
    // held, destroyed while it read the table. No look before counted it.
    bool firstLook = false;
    // The owner's executable as the look found it, so that a process gone
    // by the time its socket is named is still known by its program; empty
    // when it could not be read.
    QString program{};

    friend bool operator==(const Socket&, const Socket&) = default;
};

struct Look {
    // False when the socket table could not be read at all; `failure` says
    // why, and the caller falls back to another source.
    bool ok = false;
    QString failure;
    // Only sockets whose owner was found: another user's sockets (unless
    // running as root) and sockets whose process ended are left out.
    QList<Socket> sockets;
    // What was skipped on the way (malformed kernel messages, the cap on
    // sockets, closing bytes that could not be counted), one plain sentence
    // each.
    QStringList problems;
    // TCP sockets an earlier look listed with an owner that no process holds
    // any more, each under its last owner, with the latest counters the
    // kernel gave: while it still sends what was left or waits for the peer,
    // and the last ones once it destroyed the socket. Listed from the look
    // after their owner let them go until they are gone, so that what a
    // connection moved after its last look is counted too. Also the sockets
    // this look listed held that were destroyed while it read the table,
    // marked `firstLook` when no look before listed them.
    QList<Socket> closed;
    // The cookies of the TCP sockets with a known owner that were left out
    // of `sockets` by its cap: still open, only not taken in.
    QList<quint64> leftOut;
};

// One look. The owner map of earlier looks is kept between calls so that a
// look reads /proc only for what changed, and so are the sockets followed
// until they close: each look hands on the sockets that closed since the
// one before, so the looks of one reader (the monitor's) are meant to
// follow each other. Calls are serialised.
Look read();

} // namespace SocketTable
