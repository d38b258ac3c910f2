#include "Platform/ClosingSockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

using SocketTable::Socket;

// A connection of pid 7 ("fetch") with cookie `cookie`, as a look lists it
// while it is held.
Socket held(quint64 cookie, qint64 in, qint64 out, qint32 pid = 7, const QString& process = QStringLiteral("fetch"))
{
    Socket s;
    s.localAddress = QStringLiteral("192.0.2.1");
    s.localPort = quint16(40000 + cookie);
    s.remoteAddress = QStringLiteral("198.18.0.9");
    s.remotePort = 443;
    s.state = QStringLiteral("Established");
    s.bytesIn = in;
    s.bytesOut = out;
    s.pid = pid;
    s.process = process;
    s.inode = 1000 + cookie;
    s.cookie = cookie;
    s.opened = true;
    return s;
}

// The same socket as the kernel lists it; inode 0 once no process holds it.
SockDiag::Entry listed(quint64 cookie, quint64 in, quint64 out, quint64 inode = 0, quint8 state = 4)
{
    SockDiag::Entry e;
    e.state = state;
    e.cookie = cookie;
    e.inode = inode;
    e.bytesIn = in;
    e.bytesOut = out;
    return e;
}

struct Look {
    QList<Socket> held;
    std::vector<SockDiag::Entry> listed;
    SocketCloses::Taken closes;
    std::vector<quint64> leftOut{};
};

struct Result {
    QList<Socket> held;
    QList<Socket> closed;
    QStringList problems;
};

// Looks one second apart.
Result run(ClosingSockets& closing, Look look)
{
    static ClosingSockets::Clock::time_point now;
    now += std::chrono::seconds(1);
    Result r{std::move(look.held), {}, {}};
    r.closed = closing.look(r.held, look.listed, look.leftOut, look.closes, r.problems, now);
    return r;
}

// The closed sockets as (cookie, in, out) by cookie, for short comparisons.
std::vector<SocketCloses::Closed> counters(const QList<Socket>& sockets)
{
    std::vector<SocketCloses::Closed> out;
    for (const Socket& s : sockets)
        out.push_back({s.cookie, quint64(s.bytesIn), quint64(s.bytesOut)});
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.cookie < b.cookie; });
    return out;
}

using Closes = std::vector<SocketCloses::Closed>;

} // namespace

TEST(ClosingSockets, FollowsAClosingSocketUnderItsLastOwnerUntilItsNoticeArrives)
{
    ClosingSockets closing;
    EXPECT_TRUE(run(closing, {{held(1, 10, 20), held(2, 5, 5)}, {}, {}}).closed.isEmpty());

    // Its owner let it go while the kernel still sends what was left.
    Result second = run(closing, {{held(2, 6, 6)}, {listed(1, 30, 400)}, {}});
    EXPECT_EQ(second.held.size(), 1);
    ASSERT_EQ(second.closed.size(), 1);
    const Socket& closed = second.closed[0];
    EXPECT_EQ(counters(second.closed), (Closes{{1, 30, 400}}));
    EXPECT_EQ(closed.pid, 7);
    EXPECT_EQ(closed.process, u"fetch");
    EXPECT_EQ(closed.remoteAddress, u"198.18.0.9");
    EXPECT_EQ(closed.state, u"FinWait1");

    // Destroyed: its last counters, once; a repeated notice brings nothing.
    Result third = run(closing, {{held(2, 6, 6)}, {}, {{{1, 31, 900}}, false, {}}});
    EXPECT_EQ(counters(third.closed), (Closes{{1, 31, 900}}));
    EXPECT_TRUE(run(closing, {{held(2, 6, 6)}, {}, {{{1, 31, 900}}, false, {}}}).closed.isEmpty());
    EXPECT_EQ(closing.followed(), 1);
    EXPECT_TRUE(third.problems.isEmpty());
}

TEST(ClosingSockets, WaitsAWhileForALateNoticeAndNoLongerWhenNoticesWereLost)
{
    ClosingSockets closing;
    run(closing, {{held(1, 10, 20), held(2, 10, 20)}, {}, {}});

    // Both gone from the table before their notices came: handed on with
    // their counters unchanged while a notice may still come.
    Result gone = run(closing, {{}, {}, {}});
    EXPECT_EQ(counters(gone.closed), (Closes{{1, 10, 20}, {2, 10, 20}}));
    Result late = run(closing, {{}, {}, {{{2, 15, 90}}, false, {}}});
    EXPECT_EQ(counters(late.closed), (Closes{{1, 10, 20}, {2, 15, 90}}));
    // The first one's notice never came: it is let go after two seconds.
    EXPECT_EQ(counters(run(closing, {{}, {}, {}}).closed), (Closes{}));
    EXPECT_EQ(closing.followed(), 0);
    EXPECT_TRUE(run(closing, {{}, {}, {{{1, 99, 99}}, false, {}}}).closed.isEmpty());

    // With notices lost, a socket gone without one is let go at once.
    run(closing, {{held(3, 1, 1)}, {}, {}});
    Result lost = run(closing, {{}, {}, {{}, true, {}}});
    EXPECT_TRUE(lost.closed.isEmpty());
    EXPECT_EQ(closing.followed(), 0);
    ASSERT_EQ(lost.problems.size(), 1);
    EXPECT_TRUE(lost.problems[0].startsWith(u"Some connections closed faster than they could be followed"));
}

TEST(ClosingSockets, ASocketNeverSeenHeldOrStillHeldElsewhereIsNotHandedOn)
{
    ClosingSockets closing;
    // Opened and closed between two looks: its notice belongs to nobody.
    EXPECT_TRUE(run(closing, {{}, {}, {{{5, 100, 100}}, false, {}}}).closed.isEmpty());
    run(closing, {{held(7, 1, 1)}, {}, {}});

    // Followed, then listed held and destroyed in the same look: handed on
    // with its last counters, under the owner of that look, and not live.
    Result heldAndGone = run(closing, {{held(7, 3, 3, 8, QStringLiteral("child"))}, {}, {{{7, 4, 9}}, false, {}}});
    EXPECT_TRUE(heldAndGone.held.isEmpty());
    EXPECT_EQ(counters(heldAndGone.closed), (Closes{{7, 4, 9}}));
    EXPECT_EQ(heldAndGone.closed[0].pid, 8);

    // Still held, by a process the look did not take in: it has not closed.
    run(closing, {{held(8, 1, 1)}, {}, {}});
    EXPECT_TRUE(run(closing, {{}, {listed(8, 50, 50, 1008, 1)}, {}}).closed.isEmpty());
    EXPECT_EQ(closing.followed(), 0);
}

// The look listed it with its owner, and the kernel destroyed it before the
// look took its notices: what it moved is known only from its notice.
TEST(ClosingSockets, ASocketDestroyedWhileTheLookFirstListedItIsHandedOnOnceUnderItsOwner)
{
    ClosingSockets closing;
    const Result justGone = run(
        closing, {{held(6, 600, 60, 9, QStringLiteral("worker")), held(7, 1, 1)}, {}, {{{6, 900, 90}}, false, {}}});
    ASSERT_EQ(justGone.held.size(), 1);
    EXPECT_EQ(justGone.held[0].cookie, 7u);
    EXPECT_EQ(counters(justGone.closed), (Closes{{6, 900, 90}}));
    EXPECT_EQ(justGone.closed[0].pid, 9);
    EXPECT_EQ(justGone.closed[0].process, u"worker");
    EXPECT_TRUE(justGone.closed[0].firstLook);
    EXPECT_EQ(closing.followed(), 1);
    EXPECT_TRUE(run(closing, {{held(7, 1, 1)}, {}, {{{6, 900, 90}}, false, {}}}).closed.isEmpty());

    // A followed socket destroyed in a look is no first, and is handed on
    // once however many hold it.
    const Result followedGone = run(closing, {{held(7, 2, 2, 9), held(7, 2, 2, 5)}, {}, {{{7, 3, 3}}, false, {}}});
    EXPECT_EQ(counters(followedGone.closed), (Closes{{7, 3, 3}}));
    EXPECT_FALSE(followedGone.closed[0].firstLook);
}

// Its app is named after its owner ended: the program comes with it, the
// one of the last look that saw it held.
TEST(ClosingSockets, AClosedSocketKeepsTheProgramOfItsLastOwner)
{
    ClosingSockets closing;
    Socket first = held(1, 10, 10);
    first.program = QStringLiteral("/usr/bin/fetch");
    run(closing, {{first}, {}, {}});
    Socket execed = held(1, 20, 20, 7, QStringLiteral("fetch-helper"));
    execed.program = QStringLiteral("/usr/lib/fetch/helper");
    run(closing, {{execed}, {}, {}});

    const Result gone = run(closing, {{}, {}, {{{1, 30, 30}}, false, {}}});
    ASSERT_EQ(gone.closed.size(), 1);
    EXPECT_EQ(gone.closed[0].process, u"fetch-helper");
    EXPECT_EQ(gone.closed[0].program, u"/usr/lib/fetch/helper");
}

TEST(ClosingSockets, ASocketTheCapLeftOutStaysFollowedUntilItComesBackOrCloses)
{
    ClosingSockets closing;
    run(closing, {{held(1, 10, 10), held(2, 10, 10), held(3, 10, 10)}, {}, {}});

    // 1 and 2 left out by the cap, 3 held by a process the look did not take
    // in: only the ones left out are still followed, with their counters.
    const Result capped = run(
        closing,
        {{}, {listed(1, 50, 50, 1001, 1), listed(2, 60, 60, 1002, 1), listed(3, 70, 70, 1003, 1)}, {}, {1, 2}});
    EXPECT_TRUE(capped.closed.isEmpty());
    EXPECT_EQ(closing.followed(), 2);

    // 1 closes while left out: handed on under its last owner. 2 comes back.
    const Result later = run(closing, {{held(2, 80, 80)}, {}, {{{1, 90, 95}}, false, {}}});
    EXPECT_EQ(counters(later.closed), (Closes{{1, 90, 95}}));
    EXPECT_EQ(later.closed[0].pid, 7);
    EXPECT_FALSE(later.closed[0].firstLook);
    EXPECT_EQ(later.held.size(), 1);
    EXPECT_EQ(closing.followed(), 1);
}

TEST(ClosingSockets, SaysWhenItFollowsAsManyAsItMay)
{
    ClosingSockets closing;
    QList<Socket> many;
    for (quint64 cookie = 1; cookie <= quint64(ClosingSockets::maxFollowed) + 2; ++cookie)
        many.append(held(cookie, 0, 0));
    const Result result = run(closing, {many, {}, {{}, false, {QStringLiteral("A message was odd.")}}});
    EXPECT_EQ(result.held.size(), many.size());
    EXPECT_EQ(closing.followed(), ClosingSockets::maxFollowed);
    EXPECT_EQ(result.problems,
              (QStringList{QStringLiteral("A message was odd."),
                           QStringLiteral("More than 20000 connections were open at once; what the others move after "
                                          "the last look before they close is not counted.")}));
}

// A notice no longer says whether the peer's FIN came, which the kernel
// counts as a byte in: a connection that closed in order (this side's FIN
// acknowledged) is taken to have had it, and nothing handed on is ever less
// than before. Figures as a 12-byte request and a 5,000-byte answer gave them.
TEST(ClosingSockets, TakesThePeersFinOffWhatANoticeCountsIn)
{
    const auto takenIn = [](quint64 cookie, qint64 in, qint64 out) {
        Socket s = held(cookie, in, out);
        s.opened = false;
        return s;
    };
    const struct {
        const char* what;
        Socket seen; // at the last look
        SocketCloses::Closed notice;
        qint64 in, out;
    } cases[] = {
        {"opened, closed in order", held(1, 0, 12), {1, 5001, 12, 2}, 5000, 12},
        {"opened, reset", held(2, 0, 12), {2, 5000, 12, 1}, 5000, 12},
        {"taken in, closed in order", takenIn(3, 12, 0), {3, 13, 5000, 1}, 12, 5000},
        {"taken in, reset", takenIn(4, 12, 0), {4, 13, 5000, 0}, 13, 5000},
        {"closed first, nothing came since", held(5, 5000, 12), {5, 5000, 12, 2}, 5000, 12},
        {"kernel without the sent counters", held(6, 0, 14), {6, 5001, 14, 0}, 5001, 14},
    };
    ClosingSockets closing;
    Look first;
    for (const auto& c : cases)
        first.held.append(c.seen);
    run(closing, first);

    Look gone{{}, {}, {}};
    for (const auto& c : cases)
        gone.closes.closed.push_back(c.notice);
    const Result result = run(closing, gone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto closed = std::find_if(result.closed.cbegin(), result.closed.cend(),
                                         [&](const Socket& s) { return s.cookie == c.notice.cookie; });
        ASSERT_NE(closed, result.closed.cend());
        EXPECT_EQ(closed->bytesIn, c.in);
        EXPECT_EQ(closed->bytesOut, c.out);
    }

    // Seen with the peer's FIN come: the notice holds it too.
    Socket closeWait = held(7, 5000, 12);
    closeWait.state = QStringLiteral("CloseWait");
    run(closing, {{closeWait}, {}, {}});
    EXPECT_EQ(counters(run(closing, {{}, {}, {{{7, 5001, 12, 1}}, false, {}}}).closed), (Closes{{7, 5000, 12}}));
}

namespace {

// A reading of one socket as the kernel counts it: `received` holds the
// peer's FIN once it came. `counted`: the kernel gave the counters.
struct Reading {
    quint8 state = 1;
    quint64 received = 0;
    bool counted = true;
};
constexpr quint8 established = 1, finWait2 = 5, timeWait = 6, closed = 7, closeWait = 8, lastAck = 9;

// One look at a connection (cookie 1, opened by this side, 12 bytes out).
struct Step {
    std::optional<Reading> first; // the table's reading; none: not listed
    // Asked again, the kernel's answer (none: it no longer lists it); not
    // asked: the first reading must be sure as it is.
    bool asked = false;
    std::optional<Reading> second{};
    bool held = true; // by its owner; else the kernel still lists it, unowned
    std::optional<SocketCloses::Closed> notice{};
};

SockDiag::Entry entryOf(const Reading& r, bool held)
{
    SockDiag::Entry e;
    e.state = r.state;
    e.cookie = 1;
    e.inode = held ? 1001 : 0;
    e.counted = r.counted;
    if (r.counted) {
        // As SockDiag reads the kernel's counters.
        e.bytesIn = SockDiag::showsPeerFin(r.state) ? r.received - 1 : r.received;
        e.bytesOut = 12;
    }
    return e;
}

// What the looks hand on of the connection, added up as the monitor does:
// every rise counts, a fall counts nothing. Fails the test where a first
// reading is asked about unexpectedly, or an expected question is not put.
std::pair<qint64, qint64> handedOn(const std::vector<Step>& steps)
{
    ClosingSockets closing;
    qint64 in = 0, out = 0, lastIn = 0, lastOut = 0;
    for (std::size_t at = 0; at < steps.size(); ++at) {
        SCOPED_TRACE(testing::Message() << "look " << at + 1);
        const Step& step = steps[at];
        std::vector<SockDiag::Entry> listed;
        if (step.first)
            listed.push_back(entryOf(*step.first, step.held));
        bool asked = false;
        closing.settle(
            listed, [](const SockDiag::Entry& e) { return e.inode != 0; },
            [&](std::span<SockDiag::Entry* const> sockets) {
                asked = true;
                EXPECT_EQ(sockets.size(), 1u);
                std::vector<std::optional<SockDiag::Entry>> answers(sockets.size());
                if (step.second)
                    answers[0] = entryOf(*step.second, step.held);
                return answers;
            });
        EXPECT_EQ(asked, step.asked);
        Look look{{}, listed, {}};
        for (const SockDiag::Entry& e : listed) {
            if (e.inode == 0)
                continue;
            Socket s = held(1, qint64(e.bytesIn), qint64(e.bytesOut));
            s.state = SockDiag::stateName(e.proto, e.state);
            look.held.append(s);
        }
        if (step.notice)
            look.closes.closed.push_back(*step.notice);
        const Result result = run(closing, look);
        for (const QList<Socket>* sockets : {&result.held, &result.closed}) {
            for (const Socket& s : *sockets) {
                in += std::max<qint64>(s.bytesIn - lastIn, 0);
                out += std::max<qint64>(s.bytesOut - lastOut, 0);
                lastIn = s.bytesIn;
                lastOut = s.bytesOut;
            }
        }
    }
    return {in, out};
}

} // namespace

// The kernel reads a socket's state before it takes the socket's lock, and
// its counters after: a FIN taken in meanwhile is counted in under a state
// that does not show it. Such a reading is made sure of with a second one
// before it is handed on; whatever comes after, a connection that received
// 5,000 bytes adds up to 5,000. The ways that were right already stay so.
TEST(ClosingSockets, HandsOnOnlyDataWhenTheFinCameWhileTheSocketWasRead)
{
    constexpr quint64 data = 5000;
    const Reading racy{established, data + 1};
    const Reading sure{established, data};
    const SocketCloses::Closed inOrder{1, data + 1, 12, 2}; // both FINs, this side's acknowledged
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"asked again: close-wait with the same count, notice later",
         {{racy, true, Reading{closeWait, data + 1}}, {Reading{closeWait, data + 1}}, {{}, false, {}, true, inOrder}}},
        {"asked again: last-ack with the same count",
         {{racy, true, Reading{lastAck, data + 1}}, {}, {{}, false, {}, true, inOrder}}},
        {"asked again: gone, its notice in the same look", {{racy, true, {}, true, inOrder}}},
        {"asked again: gone, its notice after the next look", {{racy, true}, {}, {{}, false, {}, true, inOrder}}},
        {"asked again: closed as it was read",
         {{racy, true, Reading{closed, data + 1}}, {{}, false, {}, true, inOrder}}},
        {"closed first, asked again: waiting out its time",
         {{Reading{finWait2, data + 1}, true, Reading{timeWait, 0, false}}, {{}, false, {}, true, inOrder}}},
        {"not answered, the next look shows close-wait with the same count",
         {{racy, true}, {Reading{closeWait, data + 1}}, {{}, false, {}, true, inOrder}}},
        {"not answered, the next look shows last-ack with the same count",
         {{racy, true}, {Reading{lastAck, data + 1}}, {{}, false, {}, true, inOrder}}},
        {"let go by its owner while the kernel finishes, asked again: gone",
         {{sure, true, sure}, {Reading{finWait2, data + 1}, true, {}, false}, {{}, false, {}, true, inOrder}}},
        {"the FIN came right after the reading",
         {{sure, true, Reading{closeWait, data + 1}}, {{}, false, {}, true, inOrder}}},
        {"the last bytes and the FIN came after the reading",
         {{Reading{established, 3000}, true, Reading{closeWait, data + 1}}, {{}, false, {}, true, inOrder}}},
        // Right before, and still.
        {"closed second", {{sure, true, sure}, {Reading{closeWait, data + 1}}, {{}, false, {}, true, inOrder}}},
        {"closed first", {{sure, true, sure}, {Reading{finWait2, data}}, {{}, false, {}, true, inOrder}}},
        {"reset", {{sure, true, sure}, {{}, false, {}, true, SocketCloses::Closed{1, data, 12, 1}}}},
        {"still open at the end, nothing came since the reading before",
         {{Reading{established, 3000}, true, Reading{established, 3000}},
          {sure, true, Reading{established, 7000}},
          {sure}}},
        {"listed closed without counters while still held (its port bound by hand)",
         {{sure, true, sure},
          {Reading{closeWait, data + 1}},
          {Reading{closed, 0, false}},
          {{}, false, {}, true, inOrder}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(handedOn(c.steps), (std::pair<qint64, qint64>{data, 12}));
    }
}
