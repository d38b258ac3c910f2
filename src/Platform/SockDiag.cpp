#include "Platform/SockDiag.h"

#include <QHash>
#include <QVarLengthArray>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace SockDiag {

namespace {

constexpr std::size_t align4(std::size_t n)
{
    return (n + 3) & ~std::size_t(3);
}

// Reads a value of the host's byte order at `at`; the caller has checked
// that it lies inside `bytes`.
template <typename T>
T hostValue(std::span<const std::byte> bytes, std::size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

quint16 networkPort(std::span<const std::byte> bytes, std::size_t at)
{
    return quint16((quint16(std::to_integer<quint8>(bytes[at])) << 8) | std::to_integer<quint8>(bytes[at + 1]));
}

// The kernel sends an error as a negative errno.
int errorCode(qint32 error)
{
    if (error < 0 && error > std::numeric_limits<qint32>::min())
        return -error;
    return error > 0 ? error : EPROTO;
}

void note(Dump& dump, const QString& problem)
{
    if (!dump.problems.contains(problem))
        dump.problems.append(problem);
}

QString protoName(SocketTable::Proto proto)
{
    return proto == SocketTable::Proto::tcp ? QStringLiteral("TCP") : QStringLiteral("UDP");
}

// The byte counters from a TCP info attribute, when it is long enough to
// hold them. The kernel's own counters take in the sequence numbers of the
// SYN (for the side that opened the connection) and of each FIN, which
// carry no data: a 12-byte request would show as 14 bytes out.
void readInfo(std::span<const std::byte> info, Entry& entry, Dump& dump)
{
    if (info.size() < infoWithCounters) {
        dump.shortInfo = true;
        return;
    }
    const auto acked = hostValue<quint64>(info, bytesAckedOffset);
    const auto received = hostValue<quint64>(info, bytesReceivedOffset);
    entry.counted = true;
    entry.bytesIn = showsPeerFin(entry.state) && received > 0 ? received - 1 : received;
    entry.bytesOut = acked;
    if (info.size() < infoWithSent)
        return;
    // Data sent once: the SYN and FIN carry none. While some of it is in
    // flight the peer acknowledged less; a sending the kernel counted as
    // sent again but could not hand on would make it too low, hence the
    // floor of the two sequence numbers that are not data.
    const auto sent = hostValue<quint64>(info, bytesSentOffset);
    const auto resent = hostValue<quint64>(info, bytesRetransOffset);
    const quint64 sentOnce = sent >= resent ? sent - resent : 0;
    entry.bytesOut = std::clamp(sentOnce, acked >= 2 ? acked - 2 : 0, acked);
    entry.controlAcked = quint8(acked - entry.bytesOut);
    entry.ackedMayHoldSyn = entry.controlAcked == 0 && acked > 0 && hostValue<quint32>(info, unackedOffset) > 0;
}

void readSocket(std::span<const std::byte> payload, SocketTable::Proto proto, Dump& dump)
{
    if (payload.size() < diagMsgSize) {
        note(
            dump,
            QStringLiteral("A %1 socket message from the kernel was too short and was skipped.").arg(protoName(proto)));
        return;
    }
    Entry entry;
    entry.proto = proto;
    const auto family = std::to_integer<quint8>(payload[0]);
    if (family != familyInet && family != familyInet6) {
        note(dump, QStringLiteral("A %1 socket of an unknown address family was skipped.").arg(protoName(proto)));
        return;
    }
    entry.family = family == familyInet ? 4 : 6;
    entry.state = std::to_integer<quint8>(payload[1]);
    entry.localPort = networkPort(payload, 4);
    entry.remotePort = networkPort(payload, 6);
    entry.device = hostValue<quint32>(payload, deviceOffset);
    const std::size_t addressBytes = entry.family == 4 ? 4 : 16;
    std::memcpy(entry.local.data(), payload.data() + 8, addressBytes);
    std::memcpy(entry.remote.data(), payload.data() + 24, addressBytes);
    entry.uid = hostValue<quint32>(payload, 64);
    entry.inode = hostValue<quint32>(payload, 68);
    entry.cookie = quint64(hostValue<quint32>(payload, cookieOffset)) |
                   quint64(hostValue<quint32>(payload, cookieOffset + 4)) << 32;

    // The attributes follow the fixed part; each says its own length, which
    // must cover its header and stay inside the message. A length below the
    // header (zero included) would never move on, so it ends the walk.
    std::size_t at = align4(diagMsgSize);
    while (at + attrHeaderSize <= payload.size()) {
        const auto length = hostValue<quint16>(payload, at);
        const auto type = hostValue<quint16>(payload, at + 2);
        if (length < attrHeaderSize || length > payload.size() - at) {
            note(dump, QStringLiteral("A %1 socket message from the kernel had a malformed attribute; its "
                                      "details were skipped.")
                           .arg(protoName(proto)));
            break;
        }
        // The kernel sets a flag bit in the type of nested attributes.
        if ((type & 0x3fff) == attrInfo && proto == SocketTable::Proto::tcp)
            readInfo(payload.subspan(at + attrHeaderSize, length - attrHeaderSize), entry, dump);
        at += align4(length);
    }
    dump.entries.push_back(entry);
}

} // namespace

void parse(std::span<const std::byte> bytes, SocketTable::Proto proto, quint32 sequence, Dump& into)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t left = bytes.size() - at;
        if (left < headerSize) {
            note(into, QStringLiteral("A message from the kernel was cut short; the rest of its reply was skipped."));
            return;
        }
        const auto length = hostValue<quint32>(bytes, at);
        const auto type = hostValue<quint16>(bytes, at + 4);
        const auto flags = hostValue<quint16>(bytes, at + 6);
        const auto seq = hostValue<quint32>(bytes, at + 8);
        if (length < headerSize || length > left) {
            // Without a sound length there is no telling where the next
            // message starts: the rest of the buffer is lost.
            note(into, QStringLiteral("A message from the kernel had an impossible length; the rest of its reply "
                                      "was skipped."));
            return;
        }
        const auto payload = bytes.subspan(at + headerSize, length - headerSize);
        at += std::min<std::size_t>(align4(length), left);

        if (seq != sequence || type == msgNoop)
            continue;
        if (into.done) {
            note(into, QStringLiteral("The kernel sent messages after the end of a socket list; they were skipped."));
            return;
        }
        if (flags & flagDumpInterrupted)
            note(into, QStringLiteral("The socket list changed while it was read; a few sockets may be missing or "
                                      "listed twice."));
        switch (type) {
        case sockDiagByFamily:
        case tcpDiagGetSock: readSocket(payload, proto, into); break;
        case msgDone:
            into.done = true;
            // The end may carry the error that cut the dump short.
            if (payload.size() >= sizeof(qint32)) {
                if (const auto error = hostValue<qint32>(payload, 0); error < 0)
                    into.error = errorCode(error);
            }
            break;
        case msgError: {
            into.done = true;
            // An error of 0 is an acknowledgement, not a failure; an error
            // message too short to hold its code is a failure all the same.
            const auto error = payload.size() >= sizeof(qint32) ? hostValue<qint32>(payload, 0) : -EPROTO;
            if (error != 0)
                into.error = errorCode(error);
            break;
        }
        case msgOverrun:
            note(into, QStringLiteral("The kernel dropped part of the socket list; some sockets are missing."));
            break;
        default: note(into, QStringLiteral("A message of an unknown kind from the kernel was skipped.")); break;
        }
    }
}

void markOpened(std::span<Entry> entries)
{
    const auto key = [](const Entry& entry) { return quint32(entry.family) << 16 | entry.localPort; };
    QHash<quint32, QVarLengthArray<std::array<quint8, 16>, 2>> listeners;
    for (const Entry& entry : entries) {
        if (entry.proto == SocketTable::Proto::tcp && entry.state == stateListen)
            listeners[key(entry)].append(entry.local);
    }
    constexpr std::array<quint8, 16> anyAddress{};
    for (Entry& entry : entries) {
        if (entry.proto != SocketTable::Proto::tcp || entry.state == stateListen)
            continue;
        const auto on = listeners.constFind(key(entry));
        entry.opened = on == listeners.cend() || !(on->contains(anyAddress) || on->contains(entry.local));
        if (entry.opened && entry.ackedMayHoldSyn) {
            --entry.bytesOut;
            entry.controlAcked = 1;
        }
    }
}

bool showsPeerFin(quint8 state)
{
    return state == stateCloseWait || state == stateLastAck || state == stateClosing;
}

bool mayHideFin(const Entry& entry)
{
    return entry.proto == SocketTable::Proto::tcp && entry.counted && entry.bytesIn > 0 && entry.cookie != 0 &&
           entry.state != stateListen && !showsPeerFin(entry.state);
}

void settle(Entry& first, const Entry* second)
{
    // A second reading in the closed state (it went there while it was read)
    // or without counters (waiting out its time) says nothing of when the
    // FIN came.
    const bool sure = second && second->counted && second->state != stateClose;
    if (sure && showsPeerFin(second->state)) {
        first.bytesIn = second->bytesIn;
        first.state = second->state;
    } else if (!sure && first.bytesIn > 0) {
        --first.bytesIn;
    }
}

QString stateName(SocketTable::Proto proto, quint8 state)
{
    if (proto == SocketTable::Proto::udp)
        return {};
    switch (state) {
    case 1: return QStringLiteral("Established");
    case 2: return QStringLiteral("SynSent");
    case 3:
    case 12: // a connection request not yet accepted
        return QStringLiteral("SynReceived");
    case 4: return QStringLiteral("FinWait1");
    case 5: return QStringLiteral("FinWait2");
    case 6: return QStringLiteral("TimeWait");
    case 8: return QStringLiteral("CloseWait");
    case 9: return QStringLiteral("LastAck");
    case 10: return QStringLiteral("Listen");
    case 11: return QStringLiteral("Closing");
    default: // 7, and a bound socket that neither listens nor connects
        return QStringLiteral("Close");
    }
}

QString addressText(quint8 family, const std::array<quint8, 16>& address)
{
    const std::size_t size = family == 4 ? 4 : 16;
    if (std::all_of(address.begin(), address.begin() + std::ptrdiff_t(size), [](quint8 b) { return b == 0; }))
        return QStringLiteral("*");
    // IPv4 by hand: the C library formats it through printf, which costs
    // more than the rest of a socket's reading.
    if (family == 4) {
        char text[16];
        char* at = text;
        for (std::size_t i = 0; i < 4; ++i) {
            if (i > 0)
                *at++ = '.';
            const quint8 b = address[i];
            if (b >= 100)
                *at++ = char('0' + b / 100);
            if (b >= 10)
                *at++ = char('0' + b / 10 % 10);
            *at++ = char('0' + b % 10);
        }
        return QString::fromLatin1(text, at - text);
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET6, address.data(), text, sizeof text))
        return QStringLiteral("*");
    return QString::fromLatin1(text);
}

} // namespace SockDiag
