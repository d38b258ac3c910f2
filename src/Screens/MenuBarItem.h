#pragma once

#include "App/MenuBarSummary.h"

#include <QList>
#include <QObject>

#include <functional>

class NetMonitor;
class QMenu;
class QSystemTrayIcon;

// The tray item: the status icon, and the menu of the day's figures, the
// new-app alerts and the Open, Pause/Resume and Quit commands. Present while
// "pm.keepWatching" is on and the desktop shows tray items; where it shows
// none the item stays hidden and says nothing. The menu is made when it is
// about to show (and kept current while open), not on every look.
class MenuBarItem final : public QObject {
    Q_OBJECT
public:
    // `openWindow` brings the main window back ("Open Portmoor").
    MenuBarItem(NetMonitor& monitor, std::function<void()> openWindow, QObject* parent = nullptr);
    ~MenuBarItem() override;

    QMenu* menu() const { return menu_; }
    QSystemTrayIcon* tray() const { return tray_; }
    // The lines the menu shows now.
    const QList<MenuBarEntry>& entries() const { return shown_; }

    // Reads the monitor and the store and fills the menu.
    void refreshMenu();
    // Shows the icon of the monitor's state.
    void refreshIcon();

private:
    void trigger(const MenuBarEntry& entry);
    void updatePresence();

    NetMonitor& monitor_;
    std::function<void()> openWindow_;
    QMenu* menu_;
    QSystemTrayIcon* tray_;
    QList<MenuBarEntry> shown_;
    bool refreshQueued_ = false;
};
