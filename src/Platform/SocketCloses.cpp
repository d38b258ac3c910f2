#include "Platform/SocketCloses.h"

#include "Platform/NetlinkReceive.h"
#include "Platform/SockDiag.h"

#ifndef Q_OS_MACOS
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <thread>
#endif

SocketCloses& SocketCloses::shared()
{
    static SocketCloses* const closes = new SocketCloses;
    return *closes;
}

SocketCloses::Taken SocketCloses::take()
{
    const std::lock_guard lock(mutex_);
    Taken taken = std::move(pending_);
    pending_ = Taken();
    return taken;
}

void SocketCloses::setLimit(std::size_t limit)
{
    const std::lock_guard lock(mutex_);
    limit_ = limit;
}

void SocketCloses::add(std::vector<Closed>& closed, const QStringList& problems, bool lost)
{
    const std::lock_guard lock(mutex_);
    pending_.lost = pending_.lost || lost;
    for (const QString& problem : problems) {
        if (!pending_.problems.contains(problem))
            pending_.problems.append(problem);
    }
    const std::size_t room = limit_ > pending_.closed.size() ? limit_ - pending_.closed.size() : 0;
    if (closed.size() > room) {
        closed.resize(room);
        pending_.lost = true;
    }
    pending_.closed.insert(pending_.closed.end(), closed.begin(), closed.end());
}

#ifdef Q_OS_MACOS

SocketCloses::SocketCloses() : failure_(QStringLiteral("this system does not announce closed connections")) {}

void SocketCloses::receive() {}

#else

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

SocketCloses::SocketCloses()
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        failure_ = QStringLiteral("the kernel's notices of closed connections could not be opened (%1)")
                       .arg(systemError(errno));
        return;
    }
    // Bound to an address of its own: the kernel sends its notices from
    // address 0 and never to a socket that still has that address.
    sockaddr_nl self{};
    self.nl_family = AF_NETLINK;
    bool joined = ::bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) == 0;
    for (const int group : {SockDiag::groupTcpDestroy, SockDiag::groupTcp6Destroy}) {
        joined = joined && ::setsockopt(fd, SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) == 0;
    }
    if (!joined) {
        failure_ = QStringLiteral("the kernel's notices of closed connections could not be joined (%1)")
                       .arg(systemError(errno));
        ::close(fd);
        return;
    }
    // Room for bursts while the thread is not scheduled: as much as the
    // system allows this process (more only with the right to override it).
    const int room = 4 * 1024 * 1024;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    fd_ = fd;
    std::thread([this] { receive(); }).detach();
}

void SocketCloses::receive()
{
    ::pthread_setname_np(::pthread_self(), "pm.closes");
    // Notices are single messages of about 400 bytes; a larger one would be
    // cut, and the parser says so.
    std::vector<std::byte> buffer(64 * 1024);
    std::vector<Closed> closed;
    for (;;) {
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, -1) < 0 && errno != EINTR)
            return;
        // Empty the queue before taking the lock once for all of it.
        bool lost = false;
        SockDiag::Dump dump;
        for (;;) {
            const NetlinkReceive::Received notice = NetlinkReceive::receive(fd_, buffer, MSG_DONTWAIT);
            const ssize_t size = notice.size;
            if (size < 0 && errno == EINTR)
                continue;
            // The kernel dropped notices it had no room for; the next ones
            // come as before.
            if (size < 0 && errno == ENOBUFS) {
                lost = true;
                continue;
            }
            if (size <= 0)
                break;
            if (notice.fromKernel)
                SockDiag::parse(std::span(buffer.data(), notice.kept(buffer.size())), SocketTable::Proto::tcp, 0, dump);
        }
        closed.clear();
        closed.reserve(dump.entries.size());
        for (const SockDiag::Entry& entry : dump.entries)
            closed.push_back({entry.cookie, entry.bytesIn, entry.bytesOut, entry.controlAcked});
        if (!closed.empty() || lost || !dump.problems.isEmpty())
            add(closed, dump.problems, lost);
    }
}

#endif
