/*
 * Builds the tray menu's content in two steps: make takes a snapshot from the monitor and the
 * store, and MenuBarMenu::entries turns that snapshot and the current rates into ordered lines.
 * statusLine and todayLine format the counts with counted's plural rule. pauseOrResume flips the
 * monitor and stores the result as the preference the next start follows.
 */
#include "App/MenuBarSummary.h"

#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "Store/Fmt.h"
#include "Store/VellStore.h"

#include <QDateTime>

#include <algorithm>

namespace {

// "1 connection", "0 connections".
QString counted(qint64 n, const QString& noun)
{
    return QString::number(n) + u' ' + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

MenuBarSummary MenuBarSummary::make(const NetMonitor& monitor, const VellStore* store, double now)
{
    MenuBarSummary summary;
    summary.running = monitor.running();
    // Counted before the store check, so it is filled even without a store. Loopback connections
    // are left out: with 4 live connections, 1 of them loopback, liveConnections is 3.
    summary.liveConnections = std::count_if(monitor.live().begin(), monitor.live().end(),
                                            [](const LiveConnection& c) { return c.kind != AddressKind::loopback; });
    if (!store)
        return summary;
    // Local midnight of today: now in seconds becomes milliseconds, its local date is taken, and
    // that date's start is turned back into seconds for recentCount.
    const QDateTime startOfToday = QDateTime::fromMSecsSinceEpoch(qint64(now * 1000)).date().startOfDay();
    const auto today = store->recentCount(double(startOfToday.toMSecsSinceEpoch()) / 1000.0, 100000);
    summary.todayConnections = today.rows;
    summary.todayApps = today.apps;
    // Keeps the first five new-app alerts in the order the store returns them; alerts of other
    // kinds are skipped and do not count toward the five.
    for (const VellAlert& alert : store->alerts(200, true)) {
        if (alert.kind != AlertKind::newApp)
            continue;
        summary.newAppAlerts.append(alert);
        if (summary.newAppAlerts.size() == 5)
            break;
    }
    return summary;
}

QString MenuBarSummary::statusLine() const
{
    if (!running)
        return QStringLiteral("Monitoring paused");
    return QString::fromUtf8("Monitoring \u00b7 ") + counted(liveConnections, QStringLiteral("connection")) +
           QStringLiteral(" right now");
}

QString MenuBarSummary::todayLine() const
{
    return QStringLiteral("Today: ") + counted(todayConnections, QStringLiteral("connection")) +
           QStringLiteral(" from ") + counted(todayApps, QStringLiteral("app"));
}

namespace MenuBarMenu {

QList<MenuBarEntry> entries(const MenuBarSummary& summary, double rateIn, double rateOut, bool storeOpen)
{
    using Kind = MenuBarEntry::Kind;
    // These five lines are always present, store or not: the name, the status, the day's figures
    // or noStoreLine, the rates and a separator.
    QList<MenuBarEntry> out{
        {Kind::text, VellInfo::appName},
        {Kind::text, summary.statusLine()},
        {Kind::text, storeOpen ? summary.todayLine() : noStoreLine},
        {Kind::text,
         QString::fromUtf8("\u2193 ") + Fmt::rate(rateIn) + QString::fromUtf8("   \u2191 ") + Fmt::rate(rateOut)},
        {Kind::separator, {}},
    };
    // Without a store the whole alert block and its separator are left out, so the rates are
    // followed directly by Open.
    if (storeOpen) {
        if (summary.newAppAlerts.isEmpty()) {
            out.append({Kind::text, QStringLiteral("No new-app alerts waiting")});
        } else {
            out.append({Kind::text, QStringLiteral("New apps connecting:")});
            // Each alert line carries the alert's id in alertID; entries of every other kind keep
            // 0.
            for (const VellAlert& alert : summary.newAppAlerts)
                out.append({Kind::alert,
                            QString::fromUtf8("\u26a0\ufe0e ") + alert.appName + QString::fromUtf8(" \u2014 ") +
                                alert.remote,
                            alert.id});
        }
        out.append({Kind::separator, {}});
    }
    out.append({Kind::open, openTitle});
    // The title follows the state: a running monitor offers pause, a stopped one resume.
    out.append({Kind::pauseResume, summary.running ? pauseTitle : resumeTitle});
    out.append({Kind::separator, {}});
    out.append({Kind::quit, quitTitle});
    return out;
}

void pauseOrResume(NetMonitor& monitor)
{
    if (monitor.running())
        monitor.stop();
    else
        monitor.start();
    // The state read after the change is what the next start follows.
    Settings::shared().setValue(VellPrefs::monitorKey, monitor.running());
}

} // namespace MenuBarMenu
