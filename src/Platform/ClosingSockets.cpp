#include "Platform/ClosingSockets.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

using SocketTable::Socket;

qint64 counter(quint64 value)
{
    return qint64(std::min<quint64>(value, quint64(std::numeric_limits<qint64>::max())));
}

Socket withCounters(Socket socket, quint64 bytesIn, quint64 bytesOut)
{
    socket.bytesIn = counter(bytesIn);
    socket.bytesOut = counter(bytesOut);
    return socket;
}

// A socket with the last counters of its notice. Whether the peer's FIN came
// (see the class comment) is read from this side's FIN: acknowledged beyond
// the SYN of a socket that opened its connection.
Socket withNotice(Socket socket, const SocketCloses::Closed& notice)
{
    const bool ownFinAcked = notice.controlAcked > (socket.opened ? 1 : 0);
    const bool peerFinSeen = socket.state == u"CloseWait" || socket.state == u"LastAck" || socket.state == u"Closing";
    quint64 in = notice.bytesIn;
    if (in > 0 && (ownFinAcked || peerFinSeen))
        --in;
    socket.bytesIn = std::max(counter(in), socket.bytesIn);
    socket.bytesOut = std::max(counter(notice.bytesOut), socket.bytesOut);
    return socket;
}

void note(QStringList& problems, const QString& problem)
{
    if (!problems.contains(problem))
        problems.append(problem);
}

} // namespace

// Most sockets are met look after look with only their counters moved, and
// their texts are the very ones of the last look: those are set again only
// when they are other texts.
void ClosingSockets::refresh(Followed& followed, const Socket& now)
{
    Socket& kept = followed.socket;
    kept.bytesIn = now.bytesIn;
    kept.bytesOut = now.bytesOut;
    kept.pid = now.pid;
    if (!kept.process.isSharedWith(now.process))
        kept.process = now.process;
    if (!kept.program.isSharedWith(now.program))
        kept.program = now.program;
    if (!kept.state.isSharedWith(now.state))
        kept.state = now.state;
    followed.look = look_;
    followed.missedAt.reset();
}

ClosingSockets& ClosingSockets::shared()
{
    static ClosingSockets closing;
    return closing;
}

void ClosingSockets::settle(std::span<SockDiag::Entry> listed, const std::function<bool(const SockDiag::Entry&)>& held,
                            const Reread& reread) const
{
    std::vector<SockDiag::Entry*> unsure;
    for (SockDiag::Entry& entry : listed) {
        if (entry.counted ? !SockDiag::mayHideFin(entry) : entry.proto != SocketTable::Proto::tcp || entry.cookie == 0)
            continue;
        const auto followed = followed_.constFind(entry.cookie);
        if (!entry.counted) {
            // Listed closed, its port bound by hand: nothing moves once it is
            // closed, and counters of 0 would make its notice count its whole
            // life again.
            if (followed != followed_.cend()) {
                entry.bytesIn = quint64(followed->socket.bytesIn);
                entry.bytesOut = quint64(followed->socket.bytesOut);
            }
            continue;
        }
        // Handed on with this count in: nothing came since, the FIN neither.
        if (followed != followed_.cend() ? followed->socket.bytesIn == counter(entry.bytesIn) : !held(entry))
            continue;
        unsure.push_back(&entry);
    }
    if (unsure.empty())
        return;
    const std::vector<std::optional<SockDiag::Entry>> second = reread(unsure);
    for (std::size_t i = 0; i < unsure.size(); ++i)
        SockDiag::settle(*unsure[i], i < second.size() && second[i] ? &*second[i] : nullptr);
}

void ClosingSockets::forget()
{
    followed_.clear();
}

QList<Socket> ClosingSockets::look(QList<Socket>& held, std::span<const SockDiag::Entry> listed,
                                   std::span<const quint64> leftOut, const SocketCloses::Taken& closes,
                                   QStringList& problems, Clock::time_point now)
{
    ++look_;
    QHash<quint64, const SocketCloses::Closed*> notices;
    notices.reserve(qsizetype(closes.closed.size()));
    for (const SocketCloses::Closed& close : closes.closed)
        notices.insert(close.cookie, &close);
    const auto noticeOf = [&](quint64 cookie) -> const SocketCloses::Closed* {
        return notices.isEmpty() ? nullptr : notices.value(cookie);
    };

    QList<Socket> closed;
    // Cookies of the held sockets destroyed before this look took its
    // notices, so that each is handed on once.
    QSet<quint64> handedOn;
    const qsizetype before = followed_.size();
    qsizetype met = 0; // sockets followed before this look and met in it
    bool full = false;
    qsizetype kept = 0;
    Socket* const sockets = held.data();
    for (qsizetype i = 0; i < held.size(); ++i) {
        Socket& socket = sockets[i];
        if (socket.proto == SocketTable::Proto::tcp && socket.cookie != 0) {
            auto followed = followed_.find(socket.cookie);
            if (const SocketCloses::Closed* notice = noticeOf(socket.cookie)) {
                // Destroyed right after this look listed it: not open any
                // more, and its notice has its last counters.
                if (followed != followed_.end()) {
                    ++met;
                    closed.append(withNotice(socket, *notice));
                    handedOn.insert(socket.cookie);
                    followed_.erase(followed);
                } else if (!handedOn.contains(socket.cookie)) {
                    // Met for the first time: no look before counted it.
                    closed.append(withNotice(socket, *notice));
                    closed.last().firstLook = true;
                    handedOn.insert(socket.cookie);
                }
                continue;
            }
            if (followed != followed_.end()) {
                ++met;
                refresh(*followed, socket);
            } else if (followed_.size() < maxFollowed) {
                followed_.insert(socket.cookie, {socket, look_, std::nullopt});
            } else {
                full = true;
            }
        }
        if (kept != i)
            sockets[kept] = std::move(socket);
        ++kept;
    }
    held.resize(kept);

    if (met < before) {
        QSet<quint64> leftOutNow;
        for (const quint64 cookie : leftOut)
            leftOutNow.insert(cookie);
        // Some sockets held at an earlier look are not held now.
        QHash<quint64, const SockDiag::Entry*> stillListed;
        for (const SockDiag::Entry& entry : listed) {
            if (entry.proto == SocketTable::Proto::tcp && entry.cookie != 0)
                stillListed.insert(entry.cookie, &entry);
        }
        for (auto followed = followed_.begin(); followed != followed_.end();) {
            if (followed->look == look_) {
                ++followed;
                continue;
            }
            Socket& socket = followed->socket;
            if (const SocketCloses::Closed* notice = noticeOf(followed.key())) {
                closed.append(withNotice(socket, *notice));
                followed = followed_.erase(followed);
                continue;
            }
            // Still held, left out of this look by its cap: its counters
            // stay as they were until a look takes it in again.
            if (!leftOutNow.isEmpty() && leftOutNow.contains(followed.key())) {
                followed->look = look_;
                followed->missedAt.reset();
                ++followed;
                continue;
            }
            const SockDiag::Entry* entry = stillListed.value(followed.key());
            // No process holds it, and the kernel still sends or waits.
            if (entry && entry->inode == 0) {
                socket = withCounters(socket, entry->bytesIn, entry->bytesOut);
                socket.state = SockDiag::stateName(entry->proto, entry->state);
                followed->look = look_;
                followed->missedAt.reset();
                closed.append(socket);
                ++followed;
                continue;
            }
            // Gone from the table. Its notice may still be on its way, unless
            // notices were lost: then it may be among them, and waiting would
            // not bring it. (A socket still held, by a process this look did
            // not take in, is no longer followed: it has not closed.)
            if (!entry && !closes.lost && (!followed->missedAt || now - *followed->missedAt < noticeWait)) {
                followed->look = look_;
                if (!followed->missedAt)
                    followed->missedAt = now;
                closed.append(socket);
                ++followed;
                continue;
            }
            followed = followed_.erase(followed);
        }
    }

    for (const QString& problem : closes.problems)
        note(problems, problem);
    if (closes.lost)
        note(problems, QStringLiteral("Some connections closed faster than they could be followed; what they moved "
                                      "since the last look was not counted."));
    if (full)
        note(problems, QStringLiteral("More than %1 connections were open at once; what the others move after the "
                                      "last look before they close is not counted.")
                           .arg(maxFollowed));
    return closed;
}
