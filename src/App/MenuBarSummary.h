#pragma once

#include "Store/StoreRecords.h"

#include <QList>
#include <QString>

class NetMonitor;
class VellStore;

// What the menu-bar (tray) menu shows, made afresh each time it opens.
struct MenuBarSummary {
    bool running = false;          // the monitor is polling
    qint64 liveConnections = 0;    // live connections that are not loopback
    qint64 todayConnections = 0;   // history rows seen since the start of today
    qint64 todayApps = 0;          // distinct apps among them
    QList<VellAlert> newAppAlerts; // at most five open new-app alerts, newest first

    // Reads at most 100000 history rows and 200 open alerts. Without a store
    // the counts are 0 and no alert waits.
    static MenuBarSummary make(const NetMonitor& monitor, const VellStore* store, double now);

    // "Monitoring · 3 connections right now" or "Monitoring paused".
    QString statusLine() const;
    // "Today: 1 connection from 1 app".
    QString todayLine() const;

    friend bool operator==(const MenuBarSummary&, const MenuBarSummary&) = default;
};

// One line of the menu-bar menu. Titles are shown as they are: whoever
// turns them into menu items escapes "&".
struct MenuBarEntry {
    enum class Kind {
        text, // an inactive line
        separator,
        alert, // a new-app alert: opens the window on the Alerts screen
        open,  // "Open Portmoor"
        pauseResume,
        quit,
    };
    Kind kind = Kind::text;
    QString title;
    qint64 alertID = 0;

    friend bool operator==(const MenuBarEntry&, const MenuBarEntry&) = default;
};

namespace MenuBarMenu {

inline const QString openTitle = QStringLiteral("Open Portmoor");
inline const QString pauseTitle = QStringLiteral("Pause Monitoring");
inline const QString resumeTitle = QStringLiteral("Resume Monitoring");
inline const QString quitTitle = QStringLiteral("Quit CRVN Portmoor");
// Said in place of the day's figures and the alerts when no database is open.
inline const QString noStoreLine = QStringLiteral("No database is open: nothing is being recorded");

// The menu's lines in order, from a summary and the monitor's rates.
QList<MenuBarEntry> entries(const MenuBarSummary& summary, double rateIn, double rateOut, bool storeOpen = true);

// "Pause Monitoring" / "Resume Monitoring": stops a running monitor or
// starts a stopped one, then stores whether it runs under "pm.monitorOn".
void pauseOrResume(NetMonitor& monitor);

} // namespace MenuBarMenu
