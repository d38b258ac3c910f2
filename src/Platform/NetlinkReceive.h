#pragma once

// One message from the kernel on a netlink socket, for the socket table's
// dumps and its notices of closed sockets alike.
#include <QtGlobal>

#ifndef Q_OS_MACOS
#include <linux/netlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <span>

namespace NetlinkReceive {

struct Received {
    ssize_t size = -1; // as recvmsg answers; errno says why when below 0
    bool fromKernel = false;
    bool cut = false; // longer than the buffer: only its start was kept

    std::size_t kept(std::size_t buffer) const { return std::min(std::size_t(size), buffer); }
};

inline Received receive(int fd, std::span<std::byte> buffer, int flags)
{
    sockaddr_nl from{};
    iovec part{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_name = &from;
    header.msg_namelen = sizeof from;
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    Received received;
    received.size = ::recvmsg(fd, &header, flags);
    received.fromKernel = from.nl_pid == 0;
    received.cut = (header.msg_flags & MSG_TRUNC) != 0;
    return received;
}

} // namespace NetlinkReceive
#endif
