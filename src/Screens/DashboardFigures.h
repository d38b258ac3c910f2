#pragma once

#include "Monitor/LiveState.h"
#include "Security/SecurityCheck.h"
#include "Security/SecurityItem.h"
#include "Store/StoreRecords.h"

#include <QList>
#include <QString>

#include <optional>

// The dashboard's figures and texts, worked out afresh at every refresh from
// the monitor's lists, the store's counts and the last Security Check. Plain
// functions of their inputs.
namespace DashboardFigures {

// What the live lists say right now. Loopback connections never count.
struct LiveFigures {
    qint64 liveCount = 0;     // connections that are not loopback
    qint64 liveAppCount = 0;  // distinct apps among them
    qint64 internetCount = 0; // connections to the internet
    qint64 exposed = 0;       // listening sockets reachable from elsewhere
    friend bool operator==(const LiveFigures&, const LiveFigures&) = default;
};
LiveFigures live(const QList<LiveConnection>& live, const QList<ListeningSocket>& listening);

// The traffic panel's trailing text: "Updates every 3 s" (whole seconds,
// fraction dropped) while monitoring, else "Paused".
QString trafficTrailing(bool running, double pollSeconds);

// One number tile.
struct Tile {
    QString title;
    QString value;
    QString symbol;
    bool orange = false; // tinted orange instead of the tile's own colour
    QString note;
    friend bool operator==(const Tile&, const Tile&) = default;
};
// The four tiles, in their order.
QList<Tile> tiles(const LiveFigures& figures, qint64 appCount, qint64 openAlerts);

// The gauge: good ÷ total (0 without counted items) and "7/9" (an en dash
// without counted items).
double gaugeValue(const SecurityCheck::Score& score);
QString gaugeLabel(const SecurityCheck::Score& score);
// The first six items that count towards the score, in the check's order.
QList<SecurityItem> securityRows(const QList<SecurityItem>& items);
// "Checking…" or "Not checked yet" while no check has finished; none after.
std::optional<QString> securityWaiting(const QList<SecurityItem>& items, bool checking);

// One bar of the busiest-apps panel, in the width it may take: the whole bar
// is its share of the largest total, split into incoming and outgoing parts
// of at least 2 points each.
struct Bar {
    double incoming = 0;
    double outgoing = 0;
    friend bool operator==(const Bar&, const Bar&) = default;
};
Bar bar(const BusyApp& app, ByteSums::Sum largest, double width);
// The largest total among the apps, but at least 1: exact, so that no bar
// is longer than its room however large the counts.
ByteSums::Sum largestTotal(const QList<BusyApp>& apps);
// "↓ 12 KB  ↑ 3 KB"
QString busyBytes(const BusyApp& app);

} // namespace DashboardFigures
