/*
 * Exercises the pure figure helpers behind the dashboard. They count live connections and apps
 * with loopback left out, and count listening sockets reachable from elsewhere. They also build
 * the traffic line's refresh text, the four summary tiles, the security rows and gauge, and the
 * busiest-apps bars, including totals past the 64-bit range. Each helper takes plain values built
 * here or by the Rows builders, so no store or widget is involved.
 */
#include "Rows.h"

#include "Screens/DashboardFigures.h"
#include "Store/ByteSums.h"

#include <gtest/gtest.h>

#include <limits>

using Rows::Conn;
using namespace DashboardFigures;

namespace {

// Builds a listening socket of one app on port 8080, varying only the bound address.
ListeningSocket socket(const QString& address)
{
    ListeningSocket s;
    s.app = Rows::app("Server");
    s.port = 8080;
    s.address = address;
    return s;
}

} // namespace

TEST(DashboardFigures, LiveCountsLeaveLoopbackOut)
{
    struct Case {
        QList<LiveConnection> live;
        LiveFigures expected;
    };
    // The figures are connections, apps, connections to the internet and exposed listeners. In the
    // last case the loopback row drops out, leaving 3 connections of 3 apps. The CGNAT row is not
    // counted as internet, so that count is 2.
    const QList<Case> cases{
        {{}, {0, 0, 0, 0}},
        {{Conn{.id = "a", .kind = AddressKind::loopback}, Conn{.id = "b", .app = "Db", .kind = AddressKind::loopback}},
         {0, 0, 0, 0}},
        // Two connections of one app, one to the internet and one local.
        {{Conn{.id = "a"}, Conn{.id = "b", .address = "192.168.1.2", .kind = AddressKind::privateLAN}}, {2, 1, 1, 0}},
        {{Conn{.id = "a"}, Conn{.id = "b", .app = "Safari"}, Conn{.id = "c", .app = "Zoom", .kind = AddressKind::cgnat},
          Conn{.id = "d", .app = "Db", .kind = AddressKind::loopback}},
         {3, 3, 2, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(live(c.live, {}), c.expected) << c.live.size();

    // Loopback listeners are not reachable from elsewhere; "*", other and
    // unreadable addresses are.
    const QList<ListeningSocket> sockets{socket("127.0.0.1"), socket("::1"), socket("*"), socket("192.168.1.20"),
                                         socket("not an address")};
    // Of the five sockets, the two loopback ones drop out, leaving 3 exposed.
    EXPECT_EQ(live({}, sockets).exposed, 3);
}

TEST(DashboardFigures, TrafficLine)
{
    EXPECT_EQ(trafficTrailing(true, 3), "Updates every 3 s");
    EXPECT_EQ(trafficTrailing(true, 1), "Updates every 1 s");
    EXPECT_EQ(trafficTrailing(true, 30), "Updates every 30 s");
    // A fractional interval is cut down, not rounded: 2.9 shows as 2 s.
    EXPECT_EQ(trafficTrailing(true, 2.9), "Updates every 2 s");
    EXPECT_EQ(trafficTrailing(false, 3), "Paused");
}

TEST(DashboardFigures, Tiles)
{
    // The arguments are the live figures, the number of apps seen since install and the open alert
    // count.
    const QList<Tile> quiet = tiles({0, 0, 0, 0}, 0, 0);
    ASSERT_EQ(quiet.size(), 4);
    EXPECT_EQ(quiet[0], (Tile{"Connections right now", "0", "point.3.connected.trianglepath.dotted", false,
                              "0 to the internet"}));
    EXPECT_EQ(quiet[1],
              (Tile{"Apps using the network now", "0", "square.grid.2x2.fill", false, "0 seen since install"}));
    EXPECT_EQ(quiet[2], (Tile{"Open alerts", "0", "bell.badge.fill", false, "Nothing waiting"}));
    EXPECT_EQ(quiet[3], (Tile{"Listening for incoming", "0", "antenna.radiowaves.left.and.right", false,
                              "apps accepting connections"}));

    // The second argument feeds the apps tile's note and the third the alerts tile's value, which
    // turns the alerts tile tinted once alerts wait.
    const QList<Tile> busy = tiles({12, 4, 9, 2}, 1234, 3);
    EXPECT_EQ(busy[0].value, "12");
    EXPECT_EQ(busy[0].note, "9 to the internet");
    EXPECT_EQ(busy[1].value, "4");
    EXPECT_EQ(busy[1].note, "1234 seen since install");
    EXPECT_EQ(busy[2], (Tile{"Open alerts", "3", "bell.badge.fill", true, "Review them on the Alerts screen"}));
    EXPECT_EQ(busy[3].value, "2");
}

TEST(DashboardFigures, SecuritySummary)
{
    QList<SecurityItem> items;
    // Items 0–6 are good and 7–10 warnings.
    for (int i = 0; i < 11; ++i) {
        SecurityItem item;
        item.id = QString::number(i);
        // Two items that do not count come early and must not use up places.
        item.counts = i != 1 && i != 3;
        item.status = i < 7 ? CheckStatus::good : CheckStatus::warning;
        items.append(item);
    }
    QStringList rows;
    for (const auto& item : securityRows(items))
        rows << item.id;
    // Items 1 and 3 are skipped and the list stops after six counted rows, so 8, 9 and 10 are cut.
    EXPECT_EQ(rows, QStringList({"0", "2", "4", "5", "6", "7"}));

    // The gauge is the fraction of a pair, 7/9 ≈ 0.778. With 0/0 it shows 0 and a dash instead of
    // dividing by zero.
    EXPECT_NEAR(gaugeValue({7, 9}), 0.778, 0.001);
    EXPECT_EQ(gaugeLabel({7, 9}), "7/9");
    EXPECT_EQ(gaugeValue({0, 0}), 0);
    EXPECT_EQ(gaugeLabel({0, 0}), "–");

    EXPECT_EQ(securityWaiting({}, true), "Checking…");
    EXPECT_EQ(securityWaiting({}, false), "Not checked yet");
    // Items that all do not count: no rows, no message.
    QList<SecurityItem> uncounted{SecurityItem()};
    // The waiting message is optional: it is absent once items exist, even when none of them
    // count.
    EXPECT_FALSE(securityWaiting(uncounted, false));
    EXPECT_TRUE(securityRows(uncounted).isEmpty());
}

TEST(DashboardFigures, BusiestBars)
{
    const BusyApp big{"Big", "big", 600, 400};
    const BusyApp inOnly{"In", "in", 500, 0};
    const BusyApp idle{"Idle", "idle", 0, 0};
    // With no apps the largest total is 1, not 0, so bars never divide by zero.
    EXPECT_EQ(largestTotal({}), 1);
    EXPECT_EQ(largestTotal({big, inOnly, idle}), 1000);
    // Bars split the room by share of the largest total: 600 and 400 out of 1000 across 200 points
    // give 120 and 80.
    EXPECT_EQ(bar(big, 1000, 200), (Bar{120, 80}));
    // Only incoming bytes: a full incoming part and a 2-point outgoing cap.
    EXPECT_EQ(bar(inOnly, 500, 200), (Bar{200, 2}));
    // Half the largest total fills half the room, 100. An idle app gets the 2-point floor on both
    // parts, whatever the largest total.
    EXPECT_EQ(bar(inOnly, 1000, 200), (Bar{100, 2}));
    EXPECT_EQ(bar(idle, 1000, 200), (Bar{2, 2}));
    EXPECT_EQ(bar(idle, 1, 200), (Bar{2, 2}));
    EXPECT_EQ(busyBytes(big), "↓ 600 bytes  ↑ 400 bytes");
}

// Totals past the 64-bit range: the busiest app's bar fills its room and a
// small app's stays small.
TEST(DashboardFigures, BarsOfTotalsPastTheLimit)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    const BusyApp huge{"Huge", "huge", max, max};
    const BusyApp small{"Small", "small", 4000000, 0};
    const auto largest = largestTotal({huge, small});
    // The largest total is a ByteSums::Sum, so two maximum qint64 values add up without wrapping.
    EXPECT_TRUE(largest == ByteSums::Sum(max) * 2);
    // The huge app's equal halves take 100 points each. 4,000,000 bytes against about 1.8e19 falls
    // to the 2-point floor.
    EXPECT_EQ(bar(huge, largest, 200), (Bar{100, 100}));
    EXPECT_EQ(bar(small, largest, 200), (Bar{2, 2}));
}
