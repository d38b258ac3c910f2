/*
 * Shows a tray icon and its menu for the network monitor. The icon follows the monitor's running
 * and open-alert signals. The icon's visibility follows the keep-watching setting and whether a
 * tray exists. The menu is built from a MenuBarSummary when it is about to show. While it is open,
 * it is rebuilt at most once per event-loop turn, using a zero-delay timer guarded by
 * refreshQueued_. refreshMenu compares the new entries with shown_ and then does nothing, changes
 * the texts in place, or rebuilds the menu. Each action finds its entry in shown_ by index, and
 * trigger acts on that entry's kind.
 */
#include "Screens/MenuBarItem.h"

#include "App/AppModel.h"
#include "App/VellLifecycle.h"
#include "Base/VellPrefs.h"
#include "Look/VellMenuIcon.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "Shared/WallClock.h"
#include "Store/VellStore.h"

#include <QCursor>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Outside text (app names, host names) must not turn a letter into a mnemonic.
QString menuText(QString text)
{
    // For example, "A&B" becomes "A&&B", which Qt draws as a literal "A&B" with no underlined
    // letter.
    return text.replace(u'&', QStringLiteral("&&"));
}

// Two lists match only if they have the same length and each pair agrees on kind and alertID.
// Titles are ignored, so the lines are the same and only their figures may differ.
bool sameShape(const QList<MenuBarEntry>& a, const QList<MenuBarEntry>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MenuBarEntry& x, const MenuBarEntry& y) {
        return x.kind == y.kind && x.alertID == y.alertID;
    });
}

} // namespace

MenuBarItem::MenuBarItem(NetMonitor& monitor, std::function<void()> openWindow, QObject* parent)
    : QObject(parent), monitor_(monitor), openWindow_(std::move(openWindow)), menu_(new QMenu),
      tray_(new QSystemTrayIcon(this))
{
    tray_->setContextMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &MenuBarItem::refreshMenu);
    // A click on the icon opens the menu too, as a menu-bar item does.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click (Trigger) pops the menu; a context click already shows the context
        // menu.
        if (reason == QSystemTrayIcon::Trigger)
            menu_->popup(QCursor::pos());
    });
    // While the menu is open it follows the monitor and the store, once per
    // event-loop turn however many values a look publishes.
    const auto follow = [this] {
        // A closed menu is rebuilt by aboutToShow anyway. An already queued refresh absorbs the
        // rest of a burst of signals.
        if (!menu_->isVisible() || refreshQueued_)
            return;
        refreshQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            refreshQueued_ = false;
            // The menu may have closed before the timer fired.
            if (menu_->isVisible())
                refreshMenu();
        });
    };
    for (auto signal : {&NetMonitor::liveChanged, &NetMonitor::rateInChanged, &NetMonitor::runningChanged})
        connect(&monitor_, signal, this, follow);
    // The icon depends only on running and open alerts, so it follows these whether or not the
    // menu is open.
    connect(&monitor_, &NetMonitor::runningChanged, this, &MenuBarItem::refreshIcon);
    connect(&monitor_, &NetMonitor::openAlertsChanged, this, &MenuBarItem::refreshIcon);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == VellPrefs::keepWatchingKey)
            updatePresence();
    });
    refreshIcon();
    updatePresence();
}

MenuBarItem::~MenuBarItem()
{
    // The menu was made without a parent, so nothing else deletes it; the tray icon is a child of
    // this object.
    delete menu_;
}

void MenuBarItem::refreshIcon()
{
    const auto state = VellMenuIcon::state(monitor_.running(), monitor_.openAlerts());
    tray_->setIcon(QIcon(QPixmap::fromImage(VellMenuIcon::cached(state))));
    tray_->setToolTip(VellMenuIcon::description(state));
}

void MenuBarItem::updatePresence()
{
    // The icon is hidden when the setting is off or the desktop has no tray.
    tray_->setVisible(VellPrefs::keepWatching() && QSystemTrayIcon::isSystemTrayAvailable());
}

void MenuBarItem::refreshMenu()
{
    const std::shared_ptr<VellStore> store = VellStore::shared();
    const double now = WallClock::now();
    // `store` may be null; bool(store) tells the menu builder so.
    const MenuBarSummary summary = MenuBarSummary::make(monitor_, store.get(), now);
    const QList<MenuBarEntry> entries = MenuBarMenu::entries(summary, monitor_.rateIn(), monitor_.rateOut(),
                                                             bool(store));
    if (entries == shown_)
        return;
    // Same lines, new figures: change the texts in place, so an open menu keeps its highlight.
    if (sameShape(entries, shown_) && menu_->actions().size() == entries.size()) {
        const auto actions = menu_->actions();
        for (qsizetype i = 0; i < entries.size(); ++i)
            actions[i]->setText(menuText(entries[i].title));
        shown_ = entries;
        return;
    }
    menu_->clear();
    for (const MenuBarEntry& entry : entries) {
        if (entry.kind == MenuBarEntry::Kind::separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(menuText(entry.title));
        switch (entry.kind) {
        // Text lines only show figures, so they are disabled.
        case MenuBarEntry::Kind::text: action->setEnabled(false); break;
        case MenuBarEntry::Kind::open: action->setShortcut(QKeySequence(QStringLiteral("Ctrl+O"))); break;
        case MenuBarEntry::Kind::quit: action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q"))); break;
        default: break;
        }
        // This is the entry's index, because separators also add an action. The handler reads
        // shown_ when clicked, so after an in-place retext it acts on the current entry, and it
        // ignores an index past the end.
        const qsizetype index = menu_->actions().size() - 1;
        connect(action, &QAction::triggered, this, [this, index] {
            if (index < shown_.size())
                trigger(shown_[index]);
        });
    }
    shown_ = entries;
}

void MenuBarItem::trigger(const MenuBarEntry& entry)
{
    switch (entry.kind) {
    case MenuBarEntry::Kind::open:
        if (openWindow_)
            openWindow_();
        break;
    case MenuBarEntry::Kind::alert:
        if (openWindow_)
            openWindow_();
        // An alert line brings the window back and then switches it to the alerts screen.
        AppModel::shared().setScreen(Screen::alerts);
        break;
    case MenuBarEntry::Kind::pauseResume: MenuBarMenu::pauseOrResume(monitor_); break;
    case MenuBarEntry::Kind::quit: VellLifecycle::quit(monitor_); break;
    case MenuBarEntry::Kind::text:
    case MenuBarEntry::Kind::separator: break;
    }
}
