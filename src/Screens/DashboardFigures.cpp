/*
 * Turns the monitor's live lists, the store's counts and the last Security Check into the numbers,
 * texts and bar lengths the dashboard draws. Each function reads only its arguments, so the view
 * can call them in any order at every refresh. The view passes live() into tiles(), and passes the
 * result of largestTotal() to bar() for every row, so all bars of one refresh share a single
 * scale.
 */
#include "Screens/DashboardFigures.h"

#include "Store/Fmt.h"

#include <QObject>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace DashboardFigures {

LiveFigures live(const QList<LiveConnection>& live, const QList<ListeningSocket>& listening)
{
    LiveFigures f;
    // Apps are counted by key in a set, so an app with several connections counts once: three
    // connections from one app and one from another give liveCount 4 and liveAppCount 2.
    QSet<QString> apps;
    for (const LiveConnection& row : live) {
        if (row.kind == AddressKind::loopback)
            continue;
        ++f.liveCount;
        apps.insert(row.app.key);
        if (row.kind == AddressKind::publicNet)
            ++f.internetCount;
    }
    f.liveAppCount = apps.size();
    f.exposed = std::count_if(listening.begin(), listening.end(), [](const ListeningSocket& s) { return s.exposed(); });
    return f;
}

QString trafficTrailing(bool running, double pollSeconds)
{
    if (!running)
        return QObject::tr("Paused");
    // std::trunc drops the fraction, so a poll of 2.9 seconds reads "Updates every 2 s".
    return QObject::tr("Updates every %1 s").arg(qint64(std::trunc(pollSeconds)));
}

QList<Tile> tiles(const LiveFigures& f, qint64 appCount, qint64 openAlerts)
{
    const bool waiting = openAlerts > 0;
    // The view reads index 2 for the open-alerts tint and swaps that tile, so this order must not
    // change.
    return {
        {QObject::tr("Connections right now"), QString::number(f.liveCount),
         QStringLiteral("point.3.connected.trianglepath.dotted"), false,
         QObject::tr("%1 to the internet").arg(f.internetCount)},
        {QObject::tr("Apps using the network now"), QString::number(f.liveAppCount),
         QStringLiteral("square.grid.2x2.fill"), false, QObject::tr("%1 seen since install").arg(appCount)},
        {QObject::tr("Open alerts"), QString::number(openAlerts), QStringLiteral("bell.badge.fill"), waiting,
         waiting ? QObject::tr("Review them on the Alerts screen") : QObject::tr("Nothing waiting")},
        {QObject::tr("Listening for incoming"), QString::number(f.exposed),
         QStringLiteral("antenna.radiowaves.left.and.right"), false, QObject::tr("apps accepting connections")},
    };
}

double gaugeValue(const SecurityCheck::Score& score)
{
    // A total of zero or less yields 0 instead of dividing; 7 good of 9 gives about 0.78.
    return score.total > 0 ? double(score.good) / score.total : 0;
}

QString gaugeLabel(const SecurityCheck::Score& score)
{
    if (score.total <= 0)
        return QStringLiteral("–");
    return QString::number(score.good) + u'/' + QString::number(score.total);
}

QList<SecurityItem> securityRows(const QList<SecurityItem>& items)
{
    QList<SecurityItem> rows;
    for (const SecurityItem& item : items) {
        // Only items with counts set take one of the six slots, so later counting items can still
        // fill the list after skipped ones.
        if (rows.size() == 6)
            break;
        if (item.counts)
            rows.append(item);
    }
    return rows;
}

std::optional<QString> securityWaiting(const QList<SecurityItem>& items, bool checking)
{
    // Any item, counted or not, means a check has finished, so the waiting text goes away.
    if (!items.isEmpty())
        return std::nullopt;
    return checking ? QObject::tr("Checking…") : QObject::tr("Not checked yet");
}

Bar bar(const BusyApp& app, ByteSums::Sum largest, double width)
{
    const double total = double(app.total());
    // With width 200, a total of 500, a largest of 1000 and 400 bytes in, b is 100, incoming 80
    // and outgoing 20. Clamping both divisors to 1 avoids division by zero. The 2-point floors can
    // make the parts sum to more than b: an app with no bytes still gets 4 points.
    const double b = width * total / double(std::max<ByteSums::Sum>(largest, 1));
    const double in = b * double(app.bytesIn) / std::max(total, 1.0);
    return {std::max(in, 2.0), std::max(b - in, 2.0)};
}

ByteSums::Sum largestTotal(const QList<BusyApp>& apps)
{
    // Starting at 1 gives bar() a nonzero divisor even for an empty list.
    ByteSums::Sum largest = 1;
    for (const BusyApp& app : apps)
        largest = std::max(largest, app.total());
    return largest;
}

QString busyBytes(const BusyApp& app)
{
    return QStringLiteral("↓ ") + Fmt::bytes(app.bytesIn) + QStringLiteral("  ↑ ") + Fmt::bytes(app.bytesOut);
}

} // namespace DashboardFigures
