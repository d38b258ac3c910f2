#include "Platform/SocketTable.h"

#include "Platform/ClosingSockets.h"
#include "Platform/NetlinkReceive.h"
#include "Platform/SockDiag.h"
#include "Platform/SocketCloses.h"
#include "Platform/SocketOwners.h"

#include <QHash>

#ifndef Q_OS_MACOS
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <vector>
#endif

namespace SocketTable {

#ifdef Q_OS_MACOS

Look read()
{
    Look look;
    look.failure = QStringLiteral("the kernel socket reader is not available on this system");
    return look;
}

#else

namespace {

// The parser spells out the kernel's layout; these hold it to the headers.
static_assert(sizeof(nlmsghdr) == SockDiag::headerSize);
static_assert(sizeof(inet_diag_msg) == SockDiag::diagMsgSize);
static_assert(offsetof(inet_diag_msg, idiag_uid) == 64 && offsetof(inet_diag_msg, idiag_inode) == 68);
static_assert(offsetof(inet_diag_msg, id) + offsetof(inet_diag_sockid, idiag_src) == 8);
static_assert(offsetof(inet_diag_msg, id) + offsetof(inet_diag_sockid, idiag_dst) == 24);
static_assert(offsetof(inet_diag_msg, id) + offsetof(inet_diag_sockid, idiag_cookie) == SockDiag::cookieOffset);
static_assert(offsetof(inet_diag_msg, id) + offsetof(inet_diag_sockid, idiag_if) == SockDiag::deviceOffset);
static_assert(SKNLGRP_INET_TCP_DESTROY == SockDiag::groupTcpDestroy &&
              SKNLGRP_INET6_TCP_DESTROY == SockDiag::groupTcp6Destroy);
static_assert(offsetof(tcp_info, tcpi_bytes_acked) == SockDiag::bytesAckedOffset);
static_assert(offsetof(tcp_info, tcpi_bytes_received) == SockDiag::bytesReceivedOffset);
static_assert(offsetof(tcp_info, tcpi_unacked) == SockDiag::unackedOffset);
static_assert(offsetof(tcp_info, tcpi_bytes_sent) == SockDiag::bytesSentOffset &&
              offsetof(tcp_info, tcpi_bytes_retrans) == SockDiag::bytesRetransOffset &&
              offsetof(tcp_info, tcpi_dsack_dups) == SockDiag::infoWithSent);
static_assert(NLMSG_ERROR == SockDiag::msgError && NLMSG_DONE == SockDiag::msgDone);
static_assert(SOCK_DIAG_BY_FAMILY == SockDiag::sockDiagByFamily && INET_DIAG_INFO == SockDiag::attrInfo);
static_assert(TCPDIAG_GETSOCK == SockDiag::tcpDiagGetSock);
static_assert(AF_INET == SockDiag::familyInet && AF_INET6 == SockDiag::familyInet6);

// Plain netlink rather than a helper library: the dump is one request and a
// loop of receives, and the bytes go to SockDiag::parse, which has to check
// every length itself anyway to say what was wrong (a helper's checks would
// only skip silently), and which is fuzzed as it is.

// Beyond this the rest of the table is not read: a bounded look (a few tens
// of megabytes at most) beats an unbounded one.
constexpr std::size_t maxEntries = 200000;
// The monitor takes at most this many sockets from one look.
constexpr qsizetype maxSockets = 10000;
// The kernel's TCP state numbers of the two states never asked for.
constexpr int timeWait = 6;
constexpr int newSynReceived = 12;
// Asked for one by one, a socket to be read again costs about three times
// what a walk of the table costs for each socket it lists, and the walk
// costs about as much again as 400 sockets asked for: beyond those and a
// third of the table, the table is read again.
constexpr std::size_t rereadEach = 400;
// The kernel's dump messages are at most 32 KiB.
constexpr std::size_t bufferSize = 64 * 1024;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads one dump (one protocol over one address family, or TCP over both) on
// a socket of its own: a dump left unfinished would make the next request on
// the same socket fail as busy. Keeps at most `limit` sockets. Answers the
// failure, or an empty text.
QString dump(Proto proto, int family, quint32 sequence, std::size_t limit, std::vector<std::byte>& buffer,
             SockDiag::Dump& into)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return QStringLiteral("the kernel's socket list could not be opened (%1)").arg(systemError(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A kernel that stops answering must not hold the look thread for ever.
    const timeval timeout{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // A walk of the kernel's TCP table costs about the same however few
    // sockets it holds (it visits every bucket: milliseconds on a machine with
    // much memory), so TCP is asked for once over both families with the
    // older request kind, which does exactly that; `family` 0 asks so.
    struct {
        nlmsghdr header;
        union {
            inet_diag_req_v2 byFamily;
            inet_diag_req both;
        };
    } message{};
    const bool bothFamilies = family == AF_UNSPEC;
    message.header.nlmsg_len = bothFamilies ? NLMSG_LENGTH(sizeof(inet_diag_req))
                                            : NLMSG_LENGTH(sizeof(inet_diag_req_v2));
    message.header.nlmsg_type = bothFamilies ? TCPDIAG_GETSOCK : SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    const quint8 extensions = proto == Proto::tcp ? quint8(1U << (INET_DIAG_INFO - 1)) : 0;
    // Every state, listening included, but those of closed connections the
    // kernel keeps for a while (time-wait) and of connection requests not yet
    // accepted: no process holds them, so they would be left out anyway, and
    // a busy machine has tens of thousands of them.
    const quint32 states = ~((1U << timeWait) | (1U << newSynReceived));
    if (bothFamilies) {
        message.both.idiag_family = AF_INET; // the kernel lists both families for this request kind
        message.both.idiag_states = states;
        message.both.idiag_ext = extensions;
    } else {
        message.byFamily.sdiag_family = quint8(family);
        message.byFamily.sdiag_protocol = proto == Proto::tcp ? IPPROTO_TCP : IPPROTO_UDP;
        message.byFamily.idiag_states = states;
        message.byFamily.idiag_ext = extensions;
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, message.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) <
        0)
        return QStringLiteral("the kernel's socket list could not be asked for (%1)").arg(systemError(errno));

    while (!into.done) {
        const NetlinkReceive::Received reply = NetlinkReceive::receive(fd, buffer, 0);
        const ssize_t size = reply.size;
        if (size < 0 && errno == EINTR)
            continue;
        if (size < 0 && errno == EAGAIN)
            return QStringLiteral("the kernel did not finish its socket list in time");
        if (size < 0)
            return QStringLiteral("the kernel's socket list could not be read (%1)").arg(systemError(errno));
        if (size == 0)
            return QStringLiteral("the kernel's socket list ended early");
        if (!reply.fromKernel)
            continue;
        if (reply.cut)
            into.problems.append(QStringLiteral("A reply from the kernel did not fit; some sockets are missing."));
        SockDiag::parse(std::span(buffer.data(), reply.kept(buffer.size())), proto, sequence, into);
        if (into.entries.size() > limit) {
            into.entries.resize(limit);
            into.problems.append(
                QStringLiteral("The kernel listed more than %1 sockets; the rest were not read.").arg(maxEntries));
            return {};
        }
    }
    if (into.error != 0)
        return QStringLiteral("the kernel refused its socket list (%1)").arg(systemError(into.error));
    return {};
}

// Second readings of single TCP sockets, asked by their addresses, bound
// interface and cookie (the cookie keeps another socket that took the same
// addresses since from answering). The kernel answers such requests while
// it takes them, one message each (the socket, or an error where it no
// longer lists it), so a batch is sent at once and its answers are read
// without waiting; the batch is small enough for the answers to fit the
// socket's buffer. An answer that did not come is none.
std::vector<std::optional<SockDiag::Entry>> reread(std::span<SockDiag::Entry* const> sockets,
                                                   std::vector<std::byte>& buffer, quint32& sequence)
{
    std::vector<std::optional<SockDiag::Entry>> answers(sockets.size());
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return answers;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct Request {
        nlmsghdr header;
        inet_diag_req_v2 socket;
    };
    constexpr std::size_t batch = 32;
    std::array<Request, batch> requests{};
    std::array<SockDiag::Dump, batch> replies;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (std::size_t start = 0; start < sockets.size(); start += batch) {
        const std::size_t count = std::min(batch, sockets.size() - start);
        const quint32 first = sequence + 1;
        sequence += quint32(count);
        for (std::size_t i = 0; i < count; ++i) {
            const SockDiag::Entry& entry = *sockets[start + i];
            Request& request = requests[i];
            request = {};
            request.header.nlmsg_len = sizeof(Request);
            request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
            request.header.nlmsg_flags = NLM_F_REQUEST;
            request.header.nlmsg_seq = first + quint32(i);
            request.socket.sdiag_family = entry.family == 4 ? AF_INET : AF_INET6;
            request.socket.sdiag_protocol = IPPROTO_TCP;
            request.socket.idiag_ext = quint8(1U << (INET_DIAG_INFO - 1));
            request.socket.idiag_states = ~0U;
            request.socket.id.idiag_sport = htons(entry.localPort);
            request.socket.id.idiag_dport = htons(entry.remotePort);
            std::memcpy(request.socket.id.idiag_src, entry.local.data(), entry.local.size());
            std::memcpy(request.socket.id.idiag_dst, entry.remote.data(), entry.remote.size());
            request.socket.id.idiag_if = entry.device;
            request.socket.id.idiag_cookie[0] = quint32(entry.cookie);
            request.socket.id.idiag_cookie[1] = quint32(entry.cookie >> 32);
            replies[i] = {};
        }
        if (::sendto(fd, requests.data(), count * sizeof(Request), 0, reinterpret_cast<const sockaddr*>(&kernel),
                     sizeof kernel) < 0)
            return answers;
        for (std::size_t waiting = count; waiting > 0;) {
            const NetlinkReceive::Received reply = NetlinkReceive::receive(fd, buffer, MSG_DONTWAIT);
            // The kernel says once that it could not queue an answer; the
            // others may still be there.
            if (reply.size < 0 && (errno == EINTR || errno == ENOBUFS))
                continue;
            // Every answer the kernel made is in.
            if (reply.size <= 0)
                break;
            if (!reply.fromKernel)
                continue;
            const std::size_t size = reply.kept(buffer.size());
            for (std::size_t at = 0; at + sizeof(nlmsghdr) <= size;) {
                nlmsghdr header;
                std::memcpy(&header, buffer.data() + at, sizeof header);
                if (header.nlmsg_len < sizeof header || header.nlmsg_len > size - at)
                    break;
                const quint32 index = header.nlmsg_seq - first;
                if (index < count && !replies[index].done && replies[index].entries.empty()) {
                    SockDiag::parse(std::span(buffer.data() + at, header.nlmsg_len), Proto::tcp, header.nlmsg_seq,
                                    replies[index]);
                    if (replies[index].done || !replies[index].entries.empty())
                        --waiting;
                }
                at += NLMSG_ALIGN(header.nlmsg_len);
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!replies[i].entries.empty())
                answers[start + i] = replies[i].entries.front();
        }
    }
    return answers;
}

// Second readings of many TCP sockets: the table read again, each socket
// found by its cookie. One not listed now is none.
std::vector<std::optional<SockDiag::Entry>> rereadTable(std::span<SockDiag::Entry* const> sockets,
                                                        std::vector<std::byte>& buffer, quint32& sequence)
{
    std::vector<std::optional<SockDiag::Entry>> answers(sockets.size());
    QHash<quint64, std::size_t> asked;
    asked.reserve(qsizetype(sockets.size()));
    for (std::size_t i = 0; i < sockets.size(); ++i)
        asked.insert(sockets[i]->cookie, i);
    const auto answer = [&](const SockDiag::Dump& dumped) {
        for (const SockDiag::Entry& entry : dumped.entries) {
            if (const auto at = asked.constFind(entry.cookie); at != asked.cend())
                answers[*at] = entry;
        }
    };
    SockDiag::Dump both;
    if (dump(Proto::tcp, AF_UNSPEC, ++sequence, maxEntries, buffer, both).isEmpty()) {
        answer(both);
        return answers;
    }
    for (const int family : {AF_INET, AF_INET6}) {
        SockDiag::Dump one;
        if (dump(Proto::tcp, family, ++sequence, maxEntries, buffer, one).isEmpty())
            answer(one);
    }
    return answers;
}

// Most sockets share their local address and many their remote one: each
// text is made once and shared. A small direct-mapped table, because hashing
// in a general table costs about as much as making the text.
class AddressTexts {
public:
    QString operator()(quint8 family, const std::array<quint8, 16>& address)
    {
        quint32 fold = family;
        for (std::size_t i = 0; i < address.size(); i += 4)
            fold = fold * 31 + quint32(address[i]) * 16777619U + quint32(address[i + 1]) * 65599U +
                   quint32(address[i + 2]) * 257U + address[i + 3];
        Slot& slot = slots_[(fold ^ (fold >> 16)) % slots_.size()];
        if (!slot.text.isNull() && slot.family == family && slot.address == address)
            return slot.text;
        slot = {family, address, SockDiag::addressText(family, address)};
        return slot.text;
    }

private:
    struct Slot {
        quint8 family = 0;
        std::array<quint8, 16> address{};
        QString text;
    };
    std::array<Slot, 256> slots_;
};

void addProblems(QStringList& to, const QStringList& problems)
{
    for (const QString& problem : problems) {
        if (!to.contains(problem))
            to.append(problem);
    }
}

} // namespace

Look read()
{
    static std::mutex oneAtATime;
    const std::lock_guard lock(oneAtATime);

    // Listening starts before the first look, so that every socket a look
    // lists with an owner has its notice when it closes.
    SocketCloses& closes = SocketCloses::shared();
    Look look;
    std::vector<std::byte> buffer(bufferSize);
    std::vector<SockDiag::Entry> entries;
    bool shortInfo = false;
    quint32 sequence = 0;
    const auto take = [&](SockDiag::Dump& one) {
        shortInfo = shortInfo || one.shortInfo;
        if (entries.empty())
            entries = std::move(one.entries);
        else
            entries.insert(entries.end(), one.entries.begin(), one.entries.end());
    };
    {
        SockDiag::Dump both;
        if (dump(Proto::tcp, AF_UNSPEC, ++sequence, maxEntries, buffer, both).isEmpty()) {
            addProblems(look.problems, both.problems);
            take(both);
        } else {
            // A kernel without the older request kind: one walk per family.
            for (const int family : {AF_INET, AF_INET6}) {
                SockDiag::Dump one;
                const QString failure = dump(Proto::tcp, family, ++sequence, maxEntries - entries.size(), buffer, one);
                addProblems(look.problems, one.problems);
                // Without its TCP sockets a look would be mostly empty and
                // still look sound.
                if (!failure.isEmpty()) {
                    look.failure = failure;
                    return look;
                }
                take(one);
            }
        }
    }
    for (const int family : {AF_INET, AF_INET6}) {
        if (entries.size() >= maxEntries)
            break;
        SockDiag::Dump one;
        const QString failure = dump(Proto::udp, family, ++sequence, maxEntries - entries.size(), buffer, one);
        addProblems(look.problems, one.problems);
        // UDP's part of the interface can be left out of a kernel: the look
        // goes on without it.
        if (!failure.isEmpty()) {
            const QString problem = QStringLiteral("UDP sockets could not be read: %1.").arg(failure);
            if (!look.problems.contains(problem))
                look.problems.append(problem);
            continue;
        }
        take(one);
    }
    look.ok = true;
    SockDiag::markOpened(entries);
    if (shortInfo)
        look.problems.append(
            QStringLiteral("This system's kernel gives no TCP byte counts; TCP bytes are shown as 0."));

    std::vector<SocketOwners::Wanted> wanted;
    wanted.reserve(entries.size());
    for (const SockDiag::Entry& entry : entries) {
        if (entry.inode != 0)
            wanted.push_back({entry.inode, entry.uid});
    }
    SocketOwners& owners = SocketOwners::shared();
    if (!owners.update(wanted)) {
        // Sockets without owners would make a sound-looking but empty look.
        look.ok = false;
        look.failure = QStringLiteral("the process table (/proc) could not be read");
        return look;
    }
    ClosingSockets& closing = ClosingSockets::shared();
    closing.settle(
        entries, [&](const SockDiag::Entry& entry) { return entry.inode != 0 && owners.owner(entry.inode); },
        [&](std::span<SockDiag::Entry* const> sockets) {
            return sockets.size() > rereadEach + entries.size() / 3 ? rereadTable(sockets, buffer, sequence)
                                                                    : reread(sockets, buffer, sequence);
        });

    AddressTexts addressText;
    look.sockets.reserve(qsizetype(std::min<std::size_t>(wanted.size(), std::size_t(maxSockets))));
    qsizetype leftOut = 0;
    for (const SockDiag::Entry& entry : entries) {
        const SocketOwners::Owner* owner = entry.inode == 0 ? nullptr : owners.owner(entry.inode);
        if (!owner)
            continue;
        if (look.sockets.size() >= maxSockets) {
            ++leftOut;
            if (entry.proto == Proto::tcp && entry.cookie != 0)
                look.leftOut.append(entry.cookie);
            continue;
        }
        Socket socket;
        socket.proto = entry.proto;
        socket.family = entry.family;
        socket.localAddress = addressText(entry.family, entry.local);
        socket.localPort = entry.localPort;
        socket.remoteAddress = addressText(entry.family, entry.remote);
        socket.remotePort = entry.remotePort;
        socket.state = SockDiag::stateName(entry.proto, entry.state);
        socket.bytesIn = qint64(std::min<quint64>(entry.bytesIn, quint64(std::numeric_limits<qint64>::max())));
        socket.bytesOut = qint64(std::min<quint64>(entry.bytesOut, quint64(std::numeric_limits<qint64>::max())));
        socket.pid = owner->pid;
        socket.process = owner->name;
        socket.program = owner->program;
        socket.inode = entry.inode;
        socket.cookie = entry.cookie;
        socket.opened = entry.opened;
        look.sockets.append(std::move(socket));
    }
    if (leftOut > 0)
        look.problems.append(
            QStringLiteral("This look found %1 sockets; only the first %2 were kept, %3 were left out.")
                .arg(look.sockets.size() + leftOut)
                .arg(maxSockets)
                .arg(leftOut));
    // The notices are taken after the table was read: a socket destroyed
    // while it was read is then either listed or announced.
    look.closed = closing.look(look.sockets, entries, look.leftOut, closes.take(), look.problems);
    if (!closes.failure().isEmpty())
        look.problems.append(QStringLiteral("Closing bytes of connections are not counted: %1.").arg(closes.failure()));
    return look;
}

#endif

} // namespace SocketTable
