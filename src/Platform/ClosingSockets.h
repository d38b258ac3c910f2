#pragma once

#include "Platform/SockDiag.h"
#include "Platform/SocketCloses.h"
#include "Platform/SocketTable.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Follows the TCP sockets that a look listed with an owner until they are
// gone, so that what a connection moves after the last look that saw it
// held is counted too. Once no process holds such a socket, it is handed on
// under its last owner:
//
// - while the kernel still lists it (it sends what was left in its buffer,
//   or waits for the peer's last acknowledgement), with the counters of
//   each look;
// - once the kernel destroyed it, with the last counters its notice gave,
//   and then no more;
// - gone without a notice yet (the kernel sends it a moment after it
//   destroyed the socket), with its counters unchanged, until a notice
//   comes or `noticeWait` has passed: a notice arriving by then still
//   counts.
//
// A socket destroyed while the look that first listed it held read the
// table is handed on once, with its notice's counters, under the owner that
// look found, marked as met for the first time: nothing counted it before.
// A socket destroyed between two looks that never saw it held is nowhere:
// nobody can tell whose it was.
//
// A socket the look left out to stay within its cap is still open: it stays
// followed, with the counters it last had, until a look takes it in again or
// it closes.
//
// The kernel counts the peer's FIN as a byte in. A reading whose state
// shows the FIN loses it (SockDiag), and so does a reading the kernel took
// while the FIN came in (its state from before, its counters from after),
// once `settle` has made sure of it; what is handed on is then only ever
// data, so no count handed on is more than the connection moved, and a
// count once handed on is never taken back.
//
// A notice comes once the socket is closed, when its state no longer tells
// whether the peer's FIN arrived. It is taken to have arrived when this
// side's FIN was acknowledged: the connection closed in order, and the side
// that closes second gets the other's FIN first. Only the side that closed
// first and had its FIN acknowledged before the peer's FIN came (a peer
// slower to close than its delayed acknowledgement) then counts one byte
// short, unless nothing came in since the last look: nothing handed on is
// ever less than before.
// Not thread-safe: one caller at a time.
class ClosingSockets {
public:
    // At most this many sockets are followed at once; the closing bytes of
    // sockets beyond it are not counted, and the look says so.
    static constexpr qsizetype maxFollowed = 20000;
    // How long a socket gone from the table waits for its notice, at least
    // one look after the look that missed it.
    static constexpr std::chrono::milliseconds noticeWait{2000};
    using Clock = std::chrono::steady_clock;
    // Second readings of `sockets`, one answer each, in their order: the
    // socket as the kernel reads it now, or none where it no longer lists it
    // or could not be asked.
    using Reread =
        std::function<std::vector<std::optional<SockDiag::Entry>>(std::span<SockDiag::Entry* const> sockets)>;

    // Readies a look's table before its sockets are handed on (before
    // `look`). A reading that may hold the peer's FIN without its state
    // showing it (SockDiag::mayHideFin) is made sure of with a second reading
    // (SockDiag::settle) when it will be handed on and may hold what was not
    // handed on before: a followed socket whose count in moved since, or one
    // not followed that `held` says a process this look takes in holds. A
    // socket listed without counters keeps those it was last handed on with.
    void settle(std::span<SockDiag::Entry> listed, const std::function<bool(const SockDiag::Entry&)>& held,
                const Reread& reread) const;

    // One look. `held`: the sockets this look listed with an owner; a socket
    // whose notice of destruction already arrived is taken out of it, as it
    // is no longer open. `listed`: every socket of this look, held or not.
    // `leftOut`: the cookies of sockets held by a known owner that the look
    // left out to stay within its cap. `closes`: the notices received since
    // the last look. Answers the followed sockets that no process holds any
    // more, each under its last owner, and the held ones destroyed since the
    // table was read. Notes for the look go to `problems`.
    QList<SocketTable::Socket> look(QList<SocketTable::Socket>& held, std::span<const SockDiag::Entry> listed,
                                    std::span<const quint64> leftOut, const SocketCloses::Taken& closes,
                                    QStringList& problems, Clock::time_point now = Clock::now());
    // Follows nothing, as before the first look.
    void forget();
    qsizetype followed() const { return followed_.size(); }

    // The instance the socket table keeps between looks.
    static ClosingSockets& shared();

private:
    struct Followed {
        SocketTable::Socket socket; // as last handed on
        quint64 look = 0;           // the last look that met it
        // When it was first missed from the table without a notice.
        std::optional<Clock::time_point> missedAt;
    };

    void refresh(Followed& followed, const SocketTable::Socket& now);

    QHash<quint64, Followed> followed_; // by cookie
    quint64 look_ = 0;
};
