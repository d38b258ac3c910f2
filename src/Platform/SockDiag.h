#pragma once

#include "Platform/SocketTable.h"

#include <QStringList>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <span>
#include <vector>

// The kernel's socket-diagnostics messages (netlink, one dump per protocol
// and address family), read from raw bytes. Everything the kernel sends is
// outside input here: every length and attribute is checked against the
// bytes actually received, and whatever does not fit is skipped with a note.
// The wire layout is written out below (it is the kernel's fixed ABI), so the
// reader is plain code over bytes that builds and is tested everywhere.
namespace SockDiag {

// The message and attribute numbers of the kernel's interface.
inline constexpr quint16 msgNoop = 1;
inline constexpr quint16 msgError = 2;
inline constexpr quint16 msgDone = 3;
inline constexpr quint16 msgOverrun = 4;
inline constexpr quint16 sockDiagByFamily = 20;
// The older request kind, which lists TCP over both families in one walk of
// the kernel's table; its replies carry its own number.
inline constexpr quint16 tcpDiagGetSock = 18;
inline constexpr quint16 flagMulti = 0x2;
inline constexpr quint16 flagDumpInterrupted = 0x10;
inline constexpr quint16 attrInfo = 2; // struct tcp_info
// The multicast groups on which the kernel announces the TCP sockets it
// destroys, with their last counters (IPv4 and IPv6).
inline constexpr int groupTcpDestroy = 1;
inline constexpr int groupTcp6Destroy = 3;
// The kernel's own numbers for the two families (other systems number the
// second one differently).
inline constexpr quint8 familyInet = 2;
inline constexpr quint8 familyInet6 = 10;

inline constexpr std::size_t headerSize = 16;  // struct nlmsghdr
inline constexpr std::size_t diagMsgSize = 72; // struct inet_diag_msg
inline constexpr std::size_t attrHeaderSize = 4;
// Where struct inet_diag_msg keeps the socket's cookie (two 32-bit halves,
// the low one first).
inline constexpr std::size_t cookieOffset = 44;
// Where struct tcp_info keeps the two byte counters, and how long it must be
// to hold them (kernels before 4.2 send a shorter one).
inline constexpr std::size_t bytesAckedOffset = 120;
inline constexpr std::size_t bytesReceivedOffset = 128;
inline constexpr std::size_t infoWithCounters = 136;
// Where it keeps the count of segments in flight.
inline constexpr std::size_t unackedOffset = 24;
// Where it keeps the data bytes sent and sent again (kernels from 4.19 on),
// and how long it must be to hold them.
inline constexpr std::size_t bytesSentOffset = 200;
inline constexpr std::size_t bytesRetransOffset = 208;
inline constexpr std::size_t infoWithSent = 216;
// Where struct inet_diag_msg keeps the interface the socket is bound to.
inline constexpr std::size_t deviceOffset = 40;
inline constexpr quint8 stateListen = 10;
inline constexpr quint8 stateClose = 7;
// The kernel's TCP state numbers after which the peer's FIN has arrived.
inline constexpr quint8 stateCloseWait = 8;
inline constexpr quint8 stateLastAck = 9;
inline constexpr quint8 stateClosing = 11;

// One socket as the kernel lists it.
struct Entry {
    SocketTable::Proto proto = SocketTable::Proto::tcp;
    quint8 family = 4;              // 4 or 6
    quint8 state = 0;               // the kernel's TCP state number
    std::array<quint8, 16> local{}; // network order; IPv4 uses the first 4
    std::array<quint8, 16> remote{};
    quint16 localPort = 0;
    quint16 remotePort = 0;
    quint32 device = 0; // the interface it is bound to; 0 for none
    quint32 uid = 0;
    quint64 inode = 0; // 0 for sockets no process holds (time-wait, request sockets)
    // The kernel's number for the socket, the same for its whole life and
    // never given to another; also in the notice of its destruction, which
    // has no inode.
    quint64 cookie = 0;
    // The data the connection moved. The kernel counts sequence numbers, and
    // the SYN and the FIN each take one. What came in loses the peer's FIN
    // once the state shows it arrived. What went out is the data sent once,
    // kept between what the peer acknowledged and two below that.
    quint64 bytesIn = 0;
    quint64 bytesOut = 0;
    // The kernel gave the counters. It lists a closed socket whose port was
    // bound by hand without them, and an old kernel gives none.
    bool counted = false;
    // How many of this side's SYN and FIN the peer acknowledged (0 to 2):
    // what it acknowledged beyond `bytesOut`. 0 when the kernel does not say
    // what it sent.
    quint8 controlAcked = 0;
    // Some data is in flight and `bytesOut` is what the peer acknowledged,
    // which then holds the SYN if this side sent it.
    bool ackedMayHoldSyn = false;
    // This side sent the SYN, as `markOpened` found.
    bool opened = false;
};

// What one dump gave so far. `parse` adds to it buffer by buffer.
struct Dump {
    std::vector<Entry> entries;
    // Plain sentences, each at most once.
    QStringList problems;
    // Set once the dump has ended: cleanly (done) or with the kernel's error.
    bool done = false;
    int error = 0; // the kernel's errno (positive) when it refused the dump
    // TCP info arrived without the byte counters (an old kernel).
    bool shortInfo = false;
};

// Reads one buffer received from the kernel for the dump numbered `sequence`
// of `proto` sockets. Messages for another dump are skipped, as is anything
// after the dump's end. Never reads outside `bytes`. The kernel's notices of
// destroyed sockets are read the same way, with sequence 0 (they carry no
// inode, and their counters are the socket's last).
void parse(std::span<const std::byte> bytes, SocketTable::Proto proto, quint32 sequence, Dump& into);

// Marks the TCP sockets this side opened: those whose port no listener of
// the same list holds, on their address or on any address. While some of
// their data is in flight, what the peer acknowledged holds their SYN, which
// is taken off `bytesOut` here. (A socket taken in by a listener since
// closed counts as opened: one byte short while data is in flight.)
void markOpened(std::span<Entry> entries);

// Whether a TCP socket in `state` has had the peer's FIN.
bool showsPeerFin(quint8 state);

// Whether this reading's count in may hold the peer's FIN that its state
// does not show. The kernel reads the state before it takes the socket's
// lock and the counters after: a FIN taken in meanwhile (the owner held the
// lock, reading, while the FIN waited in its queue) is counted under the
// state before it. Only a reading of a TCP socket that has taken in
// something and does not show the FIN can be such a one.
bool mayHideFin(const Entry& entry);

// Makes sure of a reading that may hide the peer's FIN with a second
// reading of the same socket, taken after it, or none where the kernel no
// longer lists the socket or could not be asked. Nothing comes in after the
// FIN, and no state before it comes back once it came: a second reading
// whose state does not show the FIN proves that the first had none, and one
// that shows it is sure itself and later, and is taken in its place. Without
// such a second reading the first is handed on without its last byte, which
// may be the FIN, until a later reading or the socket's notice says.
void settle(Entry& first, const Entry* second);

// The kernel's TCP state number as the socket table names it; "" for UDP.
QString stateName(SocketTable::Proto proto, quint8 state);

// An address as the socket table shows it: numeric, "*" for the any-address.
QString addressText(quint8 family, const std::array<quint8, 16>& address);

} // namespace SockDiag
