#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <mutex>
#include <vector>

// The kernel's notices of the TCP sockets it destroys (IPv4 and IPv6), each
// with the socket's last byte counters: what a connection moved after the
// last look at the socket table is known only from these. Any process may
// listen; the notices cover every TCP socket of the process's network
// namespace, whoever held it.
//
// A thread of its own receives them as they come. The kernel keeps at most
// net.core.rmem_max bytes of them for an unprivileged listener, which is a
// few hundred notices, while a busy minute closes thousands of connections
// between two looks; held here, they cost 24 bytes each. At each look,
// `take()` hands over what arrived since the last one without waiting.
//
// On systems without the kernel's socket diagnostics, `failure()` says so
// and nothing ever arrives.
class SocketCloses {
public:
    struct Closed {
        quint64 cookie = 0; // as SockDiag::Entry::cookie
        // As SockDiag::Entry. A notice's state no longer tells whether the
        // peer's FIN came, so `bytesIn` may still hold it.
        quint64 bytesIn = 0;
        quint64 bytesOut = 0;
        quint8 controlAcked = 0;

        friend bool operator==(const Closed&, const Closed&) = default;
    };
    struct Taken {
        std::vector<Closed> closed; // in the order the kernel sent them
        // Some notices since the last take were lost: the kernel's buffer
        // overflowed before the thread could empty it, or more than the
        // limit arrived between two takes.
        bool lost = false;
        // What was wrong with the messages received, each sentence once.
        QStringList problems;
    };

    // Listens from the first call on. Never destroyed: its thread waits for
    // notices as long as the process lives.
    static SocketCloses& shared();

    // Empty while listening; otherwise why the notices cannot be had.
    const QString& failure() const { return failure_; }
    // What arrived since the last take.
    Taken take();

    // The most notices held between two takes; beyond it they are lost.
    static constexpr std::size_t defaultLimit = 100000;
    void setLimit(std::size_t limit);

    SocketCloses(const SocketCloses&) = delete;
    SocketCloses& operator=(const SocketCloses&) = delete;

private:
    SocketCloses();
    void receive();
    void add(std::vector<Closed>& closed, const QStringList& problems, bool lost);

    int fd_ = -1;
    QString failure_;
    std::mutex mutex_;
    Taken pending_;
    std::size_t limit_ = defaultLimit;
};
