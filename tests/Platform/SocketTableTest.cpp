#include "Platform/SocketTable.h"
#include "Platform/ProcessPath.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

using SocketTable::Socket;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

quint64 inodeOf(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? quint64(info.st_ino) : 0;
}

sockaddr_storage address(int family, const char* text, quint16 port = 0)
{
    sockaddr_storage storage{};
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        ::inet_pton(AF_INET, text, &in->sin_addr);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        ::inet_pton(AF_INET6, text, &in6->sin6_addr);
    }
    return storage;
}

socklen_t lengthOf(int family)
{
    return family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

// A listener on `host`, or none where the family is missing.
Fd listener(int family, const char* host)
{
    Fd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_storage at = address(family, host);
    if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&at), lengthOf(family)) != 0 ||
        ::listen(fd.get(), 8) != 0)
        return Fd();
    return fd;
}

quint16 portOf(int fd)
{
    sockaddr_storage at{};
    socklen_t length = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    return ntohs(at.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&at)->sin_port
                                         : reinterpret_cast<sockaddr_in6*>(&at)->sin6_port);
}

// A connected pair through `server`: {client, accepted}.
std::pair<Fd, Fd> connectedPair(int family, const char* host, int server)
{
    Fd client(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_storage to = address(family, host, portOf(server));
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&to), lengthOf(family)) != 0)
        return {Fd(), Fd()};
    return {std::move(client), Fd(::accept4(server, nullptr, nullptr, SOCK_CLOEXEC))};
}

bool sendAll(int fd, qint64 size)
{
    const std::vector<char> chunk(64 * 1024, 'x');
    for (qint64 sent = 0; sent < size;) {
        const ssize_t n = ::send(fd, chunk.data(), size_t(std::min<qint64>(size - sent, qint64(chunk.size()))), 0);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool receiveAll(int fd, qint64 size)
{
    std::vector<char> chunk(64 * 1024);
    for (qint64 got = 0; got < size;) {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

std::optional<Socket> find(const SocketTable::Look& look, quint64 inode)
{
    for (const Socket& s : look.sockets) {
        if (s.inode == inode)
            return s;
    }
    return std::nullopt;
}

QString ownName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    QByteArray name = comm.readAll();
    name.chop(1);
    return QString::fromUtf8(name);
}

SocketTable::Look readOk()
{
    SocketTable::Look look = SocketTable::read();
    EXPECT_TRUE(look.ok) << look.failure.toStdString();
    return look;
}

// What the monitor adds up of each connection from what the looks hand on of
// its socket, held and once closed: every rise counts, a fall counts
// nothing. Also the most that was handed on as come in.
class Sums {
public:
    struct Sum {
        quint16 port = 0; // this side's
        qint64 in = 0, out = 0, lastIn = 0, lastOut = 0, mostIn = 0;
    };

    void take(const SocketTable::Look& look, const std::function<bool(const Socket&)>& ours)
    {
        for (const QList<Socket>* list : {&look.sockets, &look.closed}) {
            for (const Socket& s : *list) {
                if (s.proto != SocketTable::Proto::tcp || s.cookie == 0 || !ours(s))
                    continue;
                Sum& sum = sums_[s.cookie];
                sum.port = s.localPort;
                sum.in += std::max<qint64>(s.bytesIn - sum.lastIn, 0);
                sum.out += std::max<qint64>(s.bytesOut - sum.lastOut, 0);
                sum.lastIn = s.bytesIn;
                sum.lastOut = s.bytesOut;
                sum.mostIn = std::max(sum.mostIn, s.bytesIn);
            }
        }
        lost_ = lost_ || look.problems.join(u'\n').contains(u"closed faster than they could be followed");
    }
    const QHash<quint64, Sum>& connections() const { return sums_; }
    // Whether every connection added up to what `in` says came in on it.
    bool addUp(const std::function<qint64(const Sum&)>& in) const
    {
        return std::all_of(sums_.cbegin(), sums_.cend(), [&](const Sum& sum) { return sum.in == in(sum); });
    }
    // Notices were lost: a connection may end short of its last bytes.
    bool lost() const { return lost_; }

private:
    QHash<quint64, Sum> sums_; // by cookie
    bool lost_ = false;
};

} // namespace

TEST(SocketTable, CountsTheBytesOfALoopbackTransferForItsProcess)
{
    Fd server = listener(AF_INET, "127.0.0.1");
    ASSERT_GE(server.get(), 0);
    auto [client, accepted] = connectedPair(AF_INET, "127.0.0.1", server.get());
    ASSERT_GE(accepted.get(), 0);

    // Different sizes each way, so that a swap of in and out shows.
    constexpr qint64 up = 3 * 1024 * 1024, down = 2 * 1024 * 1024;
    bool echoed = false;
    std::thread peer([&, fd = accepted.get()] { echoed = receiveAll(fd, up) && sendAll(fd, down); });
    const bool sent = sendAll(client.get(), up);
    const bool received = receiveAll(client.get(), down);
    peer.join();
    ASSERT_TRUE(sent && received && echoed);

    // The last acknowledgement may still be on its way: wait until it counts.
    const quint64 clientInode = inodeOf(client.get()), acceptedInode = inodeOf(accepted.get());
    std::optional<Socket> out, in;
    const auto counted = [&] {
        const SocketTable::Look look = readOk();
        out = find(look, clientInode);
        in = find(look, acceptedInode);
        return out && in && out->bytesOut >= up && in->bytesOut >= down;
    };
    EXPECT_TRUE(QTest::qWaitFor(counted, 10000));
    ASSERT_TRUE(out && in);
    // The data, to the byte: not the SYN the client sent.
    EXPECT_EQ(out->bytesOut, up);
    EXPECT_EQ(out->bytesIn, down);
    EXPECT_EQ(in->bytesIn, up);
    EXPECT_EQ(in->bytesOut, down);
    for (const Socket& s : {*out, *in}) {
        EXPECT_EQ(s.pid, ::getpid());
        EXPECT_EQ(s.process, ownName());
        EXPECT_EQ(s.proto, SocketTable::Proto::tcp);
        EXPECT_EQ(s.family, 4);
        EXPECT_EQ(s.state, u"Established");
        EXPECT_EQ(s.localAddress, u"127.0.0.1");
        EXPECT_EQ(s.remoteAddress, u"127.0.0.1");
    }
    EXPECT_EQ(out->remotePort, portOf(server.get()));
    EXPECT_EQ(in->localPort, portOf(server.get()));
    EXPECT_EQ(in->remotePort, out->localPort);
}

// The kernel reads a socket's state before it takes the socket's lock, and
// its counters after. A download whose window is full has its FIN waiting
// behind it; when its reader empties the window, the last bytes and the FIN
// come in while the reader holds the lock, and are taken in as it lets go:
// between the two, for a look that read the state meanwhile. Many such
// downloads are read while the table is: no look hands on more than was
// sent, and every connection adds up to what was sent.
TEST(SocketTable, NeverCountsThePeersFinAsDataWhenItCameWhileTheSocketWasRead)
{
    constexpr int rounds = 6, readers = 4, each = 12;
    Fd server = listener(AF_INET, "127.0.0.1");
    ASSERT_GE(server.get(), 0);
    ASSERT_EQ(::listen(server.get(), readers * each), 0);
    const quint16 port = portOf(server.get());
    const auto ours = [&](const Socket& s) { return s.remotePort == port; };
    QHash<quint16, qint64> sent; // by the client's port
    const auto sentOn = [&](const Sums::Sum& sum) { return sent.value(sum.port, -1); };
    Sums sums;
    const std::vector<char> piece(64 * 1024, 'x');
    std::vector<std::vector<char>> whole(readers, std::vector<char>(4 << 20));
    for (int round = 0; round < rounds; ++round) {
        std::vector<Fd> clients, servers;
        for (int d = 0; d < readers * each; ++d) {
            Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            // A large window makes the last read long.
            const int window = 1 << 20;
            ::setsockopt(client.get(), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
            const sockaddr_storage to = address(AF_INET, "127.0.0.1", port);
            ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&to), sizeof(sockaddr_in)), 0);
            servers.emplace_back(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            ASSERT_GE(servers.back().get(), 0);
            clients.push_back(std::move(client));
        }
        // Every window full, then the FIN behind the little that waits for
        // it: a piece is sent once the one before went out.
        std::vector<qint64> bytes(clients.size());
        std::vector<bool> full(clients.size());
        const QDeadlineTimer patience(30000);
        for (auto left = clients.size(); left > 0;) {
            ASSERT_FALSE(patience.hasExpired()) << "the windows did not fill";
            bool sending = false;
            for (size_t i = 0; i < clients.size(); ++i) {
                if (full[i])
                    continue;
                int unsent = 0;
                tcp_info info{};
                socklen_t length = sizeof info;
                ASSERT_EQ(::ioctl(servers[i].get(), SIOCOUTQNSD, &unsent), 0);
                ASSERT_EQ(::getsockopt(servers[i].get(), IPPROTO_TCP, TCP_INFO, &info, &length), 0);
                if (unsent > 0 && info.tcpi_snd_wnd < info.tcpi_snd_mss) {
                    ASSERT_EQ(::shutdown(servers[i].get(), SHUT_WR), 0);
                    sent.insert(portOf(clients[i].get()), bytes[i]);
                    full[i] = true;
                    --left;
                } else if (unsent == 0) {
                    const ssize_t n = ::send(servers[i].get(), piece.data(), piece.size(), 0);
                    bytes[i] += std::max<ssize_t>(n, 0);
                    sending = sending || n > 0;
                }
            }
            if (sending)
                continue;
            // Acknowledged at once, not after the delay a receiver may take.
            for (size_t i = 0; i < clients.size(); ++i) {
                const int now = 1;
                if (!full[i])
                    ::setsockopt(clients[i].get(), IPPROTO_TCP, TCP_QUICKACK, &now, sizeof now);
            }
            std::this_thread::yield();
        }
        std::vector<std::thread> reading;
        for (int r = 0; r < readers; ++r) {
            reading.emplace_back([&, r] {
                std::vector<char>& into = whole[size_t(r)];
                for (int d = r * each; d < (r + 1) * each; ++d) {
                    while (::recv(clients[size_t(d)].get(), into.data(), into.size(), 0) > 0) {}
                }
            });
        }
        sums.take(readOk(), ours);
        for (std::thread& reader : reading)
            reader.join();
    }
    // The notices of the last ones come a moment after they closed.
    const bool settled = QTest::qWaitFor(
        [&] {
            sums.take(readOk(), ours);
            return sums.addUp(sentOn);
        },
        10000);
    EXPECT_FALSE(sums.connections().isEmpty());
    for (const Sums::Sum& sum : sums.connections())
        EXPECT_LE(sum.mostIn, sentOn(sum)) << "the connection from port " << sum.port;
    if (!sums.lost()) {
        EXPECT_TRUE(settled);
    }
}

// A look that finds many sockets with something new come in reads the
// table again rather than ask for each: every one still counts what came in,
// to the byte.
TEST(SocketTable, CountsEveryByteOfManySocketsThatTookSomethingIn)
{
    constexpr int pairs = 1300;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const rlimit before = files;
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < rlim_t(2 * pairs + 200))
        GTEST_SKIP() << "the open-file limit is too low here";
    files.rlim_cur = files.rlim_max == RLIM_INFINITY ? rlim_t(2 * pairs + 200) : files.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    {
        Fd server = listener(AF_INET, "127.0.0.1");
        ASSERT_GE(server.get(), 0);
        ASSERT_EQ(::listen(server.get(), pairs), 0);
        std::vector<std::pair<Fd, Fd>> connections;
        for (int i = 0; i < pairs; ++i) {
            connections.push_back(connectedPair(AF_INET, "127.0.0.1", server.get()));
            ASSERT_GE(connections.back().second.get(), 0);
        }
        QHash<quint64, qint64> expected; // bytes in, by inode
        for (const qint64 up : {3, 40}) {
            const qint64 down = up + 2;
            for (const auto& [client, accepted] : connections) {
                ASSERT_TRUE(sendAll(client.get(), up) && sendAll(accepted.get(), down));
                ASSERT_TRUE(receiveAll(accepted.get(), up) && receiveAll(client.get(), down));
                expected[inodeOf(client.get())] += down;
                expected[inodeOf(accepted.get())] += up;
            }
            const SocketTable::Look look = readOk();
            qsizetype found = 0;
            for (const Socket& s : look.sockets) {
                if (const auto in = expected.constFind(s.inode); in != expected.cend()) {
                    ++found;
                    EXPECT_EQ(s.bytesIn, *in) << s.state.toStdString();
                }
            }
            EXPECT_EQ(found, expected.size());
        }
    }
    ::setrlimit(RLIMIT_NOFILE, &before);
}

// A socket whose port was bound by hand stays on the kernel's list once it
// closed (it answered the peer's FIN with its own, which was acknowledged)
// while its owner still holds it, but without counters: it keeps those it
// had, and its notice then counts only what came since.
TEST(SocketTable, AClosedSocketOnAPortBoundByHandKeepsItsCountersUntilItsNotice)
{
    Fd server = listener(AF_INET, "127.0.0.1");
    ASSERT_GE(server.get(), 0);
    // A free port, then bound by hand.
    quint16 fixed = 0;
    {
        Fd probe = listener(AF_INET, "127.0.0.1");
        fixed = portOf(probe.get());
    }
    Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_storage from = address(AF_INET, "127.0.0.1", fixed);
    ASSERT_EQ(::bind(client.get(), reinterpret_cast<const sockaddr*>(&from), sizeof(sockaddr_in)), 0);
    const sockaddr_storage to = address(AF_INET, "127.0.0.1", portOf(server.get()));
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&to), sizeof(sockaddr_in)), 0);
    Fd accepted(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(accepted.get(), 0);

    constexpr qint64 request = 12, answer = 5000;
    ASSERT_TRUE(sendAll(client.get(), request) && receiveAll(accepted.get(), request));
    ASSERT_TRUE(sendAll(accepted.get(), answer));
    ASSERT_EQ(::shutdown(accepted.get(), SHUT_WR), 0);
    ASSERT_TRUE(receiveAll(client.get(), answer));
    char end = 0;
    ASSERT_EQ(::recv(client.get(), &end, 1, 0), 0);

    Sums sums;
    const quint64 inode = inodeOf(client.get());
    const auto ours = [&](const Socket& s) { return s.localPort == fixed; };
    const SocketTable::Look open = readOk();
    ASSERT_TRUE(find(open, inode));
    EXPECT_EQ(find(open, inode)->state, u"CloseWait");
    sums.take(open, ours);

    // Its own FIN, acknowledged: closed, and still held.
    ASSERT_EQ(::shutdown(client.get(), SHUT_WR), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tcp_info info{};
            socklen_t length = sizeof info;
            return ::getsockopt(client.get(), IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state == 7;
        },
        10000));
    const SocketTable::Look closed = readOk();
    // Older kernels do not list it at all.
    if (const std::optional<Socket> held = find(closed, inode)) {
        EXPECT_EQ(held->state, u"Close");
        EXPECT_EQ(held->bytesIn, answer);
        EXPECT_EQ(held->bytesOut, request);
    }
    sums.take(closed, ours);

    client = Fd();
    const bool settled = QTest::qWaitFor(
        [&] {
            const SocketTable::Look look = readOk();
            sums.take(look, ours);
            return std::any_of(look.closed.cbegin(), look.closed.cend(), [&](const Socket& s) { return ours(s); });
        },
        10000);
    EXPECT_TRUE(settled);
    EXPECT_EQ(sums.connections().size(), 1);
    for (const Sums::Sum& sum : sums.connections()) {
        EXPECT_EQ(sum.in, answer);
        EXPECT_EQ(sum.out, request);
    }
}

TEST(SocketTable, ListsListenersUdpAndIpv6)
{
    Fd tcp4 = listener(AF_INET, "0.0.0.0");
    ASSERT_GE(tcp4.get(), 0);
    Fd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_storage loopback = address(AF_INET, "127.0.0.1");
    ASSERT_EQ(::bind(udp.get(), reinterpret_cast<const sockaddr*>(&loopback), sizeof(sockaddr_in)), 0);

    const SocketTable::Look look = readOk();
    const std::optional<Socket> listening = find(look, inodeOf(tcp4.get()));
    ASSERT_TRUE(listening);
    EXPECT_EQ(listening->state, u"Listen");
    EXPECT_EQ(listening->localAddress, u"*");
    EXPECT_EQ(listening->localPort, portOf(tcp4.get()));
    EXPECT_EQ(listening->remoteAddress, u"*");
    EXPECT_EQ(listening->remotePort, 0);
    EXPECT_EQ(listening->pid, ::getpid());

    const std::optional<Socket> datagram = find(look, inodeOf(udp.get()));
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->proto, SocketTable::Proto::udp);
    EXPECT_EQ(datagram->state, u"");
    EXPECT_EQ(datagram->localAddress, u"127.0.0.1");
    EXPECT_EQ(datagram->remoteAddress, u"*");
    EXPECT_EQ(datagram->bytesIn + datagram->bytesOut, 0);

    Fd tcp6 = listener(AF_INET6, "::1");
    if (tcp6.get() < 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    auto [client, accepted] = connectedPair(AF_INET6, "::1", tcp6.get());
    ASSERT_GE(accepted.get(), 0);
    const SocketTable::Look again = readOk();
    const std::optional<Socket> six = find(again, inodeOf(client.get()));
    ASSERT_TRUE(six);
    EXPECT_EQ(six->family, 6);
    EXPECT_EQ(six->localAddress, u"::1");
    EXPECT_EQ(six->remoteAddress, u"::1");
    EXPECT_EQ(six->remotePort, portOf(tcp6.get()));
    EXPECT_EQ(six->state, u"Established");
    const std::optional<Socket> listening6 = find(again, inodeOf(tcp6.get()));
    ASSERT_TRUE(listening6);
    EXPECT_EQ(listening6->state, u"Listen");
}

TEST(SocketTable, LeavesOutTheSocketsOfAProcessThatEnded)
{
    // A child makes a listener, says which, and waits to be ended.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_storage at = address(AF_INET, "127.0.0.1");
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(sockaddr_in)) != 0 ||
            ::listen(fd, 1) != 0)
            ::_exit(1);
        struct stat info {};
        ::fstat(fd, &info);
        const quint64 inode = info.st_ino;
        if (::write(report[1], &inode, sizeof inode) != sizeof inode)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(report[1]);
    quint64 inode = 0;
    const bool told = ::read(report[0], &inode, sizeof inode) == sizeof inode;
    ::close(report[0]);
    const auto end = [&] {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    };
    if (!told) {
        end();
        FAIL() << "the child made no listener";
    }

    const std::optional<Socket> held = find(readOk(), inode);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->pid, child);
    EXPECT_EQ(held->state, u"Listen");
    // Its program (this one's: a copy of it) comes with the look, for
    // naming its app once it has ended.
    EXPECT_EQ(held->program, ProcessPath::executable(qint32(::getpid())).value_or(QStringLiteral("(none)")));

    end();
    EXPECT_FALSE(find(readOk(), inode));
}

TEST(SocketTable, KeepsAtMostTenThousandSocketsAndSaysHowManyWereLeftOut)
{
    constexpr int extra = 10050;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const rlimit before = files;
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < rlim_t(extra + 200))
        GTEST_SKIP() << "the open-file limit is too low here";
    files.rlim_cur = files.rlim_max == RLIM_INFINITY ? rlim_t(extra + 200) : files.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    {
        std::vector<Fd> sockets;
        sockets.reserve(extra);
        const sockaddr_storage loopback = address(AF_INET, "127.0.0.1");
        for (int i = 0; i < extra; ++i) {
            Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            ASSERT_GE(fd.get(), 0);
            ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&loopback), sizeof(sockaddr_in)), 0);
            sockets.push_back(std::move(fd));
        }
        const SocketTable::Look look = readOk();
        // Other notes may come with it: the notices of sockets that other
        // processes on this machine close come to this one too.
        const auto note = std::find_if(look.problems.cbegin(), look.problems.cend(), [](const QString& problem) {
            return problem.startsWith(QStringLiteral("This look found "));
        });
        ASSERT_NE(note, look.problems.cend()) << look.problems.join(u'\n').toStdString();
        const QRegularExpressionMatch counts =
            QRegularExpression(QStringLiteral("^This look found (\\d+) sockets; only the first 10000 were kept, "
                                              "(\\d+) were left out\\.$"))
                .match(*note);
        ASSERT_TRUE(counts.hasMatch()) << note->toStdString();
        EXPECT_GE(counts.captured(1).toLongLong(), extra);
        EXPECT_EQ(counts.captured(1).toLongLong() - counts.captured(2).toLongLong(), 10000);
        // A socket another process closed while the table was read is taken
        // out once its notice comes, after the ten thousand were kept, and
        // handed on as closed: thousands of them while other tests end their
        // sockets. (A dump may list a socket twice while the table changes.)
        EXPECT_LE(look.sockets.size(), 10000);
        EXPECT_LE(look.sockets.size() + look.closed.size(), 10000);
        EXPECT_GE(look.sockets.size() + look.closed.size(), 10000 - 100);
    }
    ::setrlimit(RLIMIT_NOFILE, &before);
}
