/*
 * Runs the lifecycle self-test group against a NetMonitor whose snapshots come from a lambda that
 * counts each look, so the test can tell whether monitoring is still running after the window
 * closes or Quit is chosen. lifecycleTests opens a group store, makes it the shared store, sets
 * the poll interval, and installs the fake source. It then runs menuBarMode, menuAndIcon and
 * loginItem in that order. menuAndIcon relies on the monitor menuBarMode stopped and on the one
 * Watcher row written while it ran. Global hooks (the lifecycle's terminate and the login item's
 * backend) are swapped for recording lambdas and put back afterwards.
 */
#include "App/LoginItem.h"
#include "App/MenuBarSummary.h"
#include "App/VellLifecycle.h"
#include "Base/VellPrefs.h"
#include "Look/VellMenuIcon.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "SelfTest/Fixtures.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/StoreSupport.h"
#include "Shared/VellError.h"
#include "Store/VellStore.h"

#include <QBuffer>
#include <QDateTime>

#include <mutex>

namespace VellSelfTest {

namespace {

// Looks counted on the monitor's look thread and read on the main thread.
class Counter {
public:
    // Returns the count after the increment, so the first look sees 1.
    int inc()
    {
        std::lock_guard guard(l_);
        return ++n_;
    }
    int value() const
    {
        std::lock_guard guard(l_);
        return n_;
    }

private:
    // Mutable so the const value() can still lock it.
    mutable std::mutex l_;
    int n_ = 0;
};

double now()
{
    // Seconds as a double that keeps the milliseconds, e.g. 2500 ms → 2.5.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Fills `monitor` with the counting look of one "Watcher" connection that
// has received 1000 more bytes at every look.
void watch(NetMonitor& monitor, const std::shared_ptr<Counter>& counter)
{
    // Alerts raised by the fake connection go to a no-op, so nothing is shown while the group
    // runs.
    monitor.engine().notifier = [](const VellAlert&) {};
    // The k-th look reports k × 1000 bytes received (the third look gives 3000), so every snapshot
    // shows one connection that is still moving data.
    monitor.snapshotProvider = [counter] {
        const int k = counter->inc();
        FlowOptions options;
        options.bytesIn = qint64(k) * 1000;
        return snap(now(), {flow(9, QStringLiteral("Watcher"), QStringLiteral("203.0.113.90"), 443, options)});
    };
    // The identity is built from the process name alone, so no real process is resolved.
    monitor.identify = [](qint32, const QString& name, const QString&) { return ident(name); };
}

void menuBarMode(PMTestRun& run, NetMonitor& monitor, VellStore& store, const Counter& looks)
{
    // Holds only because lifecycleTests turned Keep watching on before calling this.
    run.check(!VellLifecycle::shouldQuitWhenWindowCloses(),
              QStringLiteral("Keep watching ON: closing the last window does not quit the app"));
    monitor.start();
    run.check(monitor.running() && VellLifecycle::windowClosed(monitor) == ActivationPolicy::accessory,
              QStringLiteral("window closed \u2192 monitor still running; Dock icon hidden, menu-bar vell stays"));

    const int before = looks.value();
    // With the poll interval set to 1.0 in lifecycleTests, 3600 ms of run loop leaves room for at
    // least two looks.
    turnRunLoop(3600);
    const int during = looks.value() - before;
    // The check expects the repeated looks at one connection to leave exactly one history row.
    const qsizetype rows = store.connections(QStringLiteral("watcher"), std::nullopt, std::nullopt, std::nullopt, 2000)
                               .size();
    run.check(during >= 2 && rows == 1, QStringLiteral("\u2026and it keeps looking with the window closed (") +
                                            QString::number(during) +
                                            QStringLiteral(" looks in 3.6 s, history still written)"));
    run.check(VellLifecycle::windowOpened() == ActivationPolicy::regular,
              QStringLiteral("Open Portmoor brings the Dock icon and window back"));

    VellPrefs::setKeepWatching(false);
    run.check(VellLifecycle::shouldQuitWhenWindowCloses() && !VellLifecycle::windowClosed(monitor),
              QStringLiteral("Keep watching OFF: closing the window quits (no menu-bar mode)"));
    // Turned back on so that the Quit check and later groups start from Keep watching on.
    VellPrefs::setKeepWatching(true);

    // The real terminate is saved and replaced so that Quit is only counted and does not end the
    // test process. It is restored at the end.
    const auto terminate = VellLifecycle::terminate;
    int quits = 0;
    VellLifecycle::terminate = [&quits] { ++quits; };
    VellLifecycle::quit(monitor);
    run.check(!monitor.running() && quits == 1, QStringLiteral("Quit stops monitoring and ends the app"));
    const int stopped = looks.value();
    // 2200 ms is more than two poll intervals, so a monitor that was still polling would have
    // raised the count.
    turnRunLoop(2200);
    run.check(looks.value() == stopped, QStringLiteral("no more looks after Quit"));
    VellLifecycle::terminate = terminate;
}

// Encodes the image in memory only. It passes only when the save reports success and at least one
// byte was written.
bool encodesToPNG(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") && buffer.size() > 0;
}

void menuAndIcon(PMTestRun& run, const NetMonitor& stopped, VellStore& store)
{
    run.begin(QStringLiteral("Menu-bar menu and icon"));
    // `stopped` is the monitor menuBarMode quit, and the store holds the single Watcher row, hence
    // one connection from one app today.
    const MenuBarSummary paused = MenuBarSummary::make(stopped, &store, now());
    run.check(!paused.running && paused.statusLine() == u"Monitoring paused" && paused.todayConnections == 1 &&
                  paused.todayApps == 1 && paused.todayLine() == u"Today: 1 connection from 1 app",
              QStringLiteral("menu shows today's connections (\u201c") + paused.todayLine() +
                  QStringLiteral("\u201d) and the paused state"));

    // A second monitor is fed a process the store has not seen, so it should leave a new-app alert
    // waiting.
    NetMonitor second;
    second.engine().notifier = [](const VellAlert&) {};
    feed(second, store, now(), {flow(21, QStringLiteral("Newbie"), QStringLiteral("203.0.113.91"), 443)});
    const MenuBarSummary waiting = MenuBarSummary::make(second, &store, now());
    QStringList names;
    for (const VellAlert& alert : waiting.newAppAlerts)
        names << alert.appName;
    run.check(names == QStringList{QStringLiteral("Newbie")} && waiting.liveConnections == 1,
              QStringLiteral("menu lists new-app alerts waiting (Newbie)"));
    // The monitor's open-alert count must equal the store's and be non-zero.
    run.check(second.openAlerts() == store.openAlertCount() && second.openAlerts() > 0,
              QStringLiteral("the menu-bar dot's alert count follows the alerts waiting (") +
                  QString::number(second.openAlerts()) + u')');

    using VellMenuIcon::State;
    // state(running, alert count): running with 0 alerts gives watching, running with 2 gives
    // alerts, and stopped gives paused even with alerts waiting.
    run.check(VellMenuIcon::state(true, 0) == State::watching && VellMenuIcon::state(true, 2) == State::alerts &&
                  VellMenuIcon::state(false, 2) == State::paused,
              QStringLiteral("status dot: green watching, orange alerts waiting, gray paused"));
    const QImage icon = VellMenuIcon::image(State::alerts);
    run.check(icon.deviceIndependentSize() == QSizeF(18, 18) && encodesToPNG(icon),
              QStringLiteral("menu-bar icon draws (18 pt)"));
}

void loginItem(PMTestRun& run)
{
    run.begin(QStringLiteral("Start at login (SMAppService) \u2014 off by default, never touched by the test"));
    // The real backend is kept so it can be restored and then called directly below.
    const auto production = LoginItem::backend;
    VellPrefs::setStartAtLogin(false);
    QList<bool> asked;
    LoginItem::backend = [&asked](bool on) { asked << on; };
    // set returns an error only on failure, so !set(true) means success. The recording backend
    // must have been asked exactly once, with true.
    run.check(!LoginItem::set(true) && VellPrefs::startAtLogin() && asked == QList<bool>{true},
              QStringLiteral("turning it on registers the app with macOS and remembers the choice"));

    // A backend that throws: set(false) must return the error and leave the stored preference at
    // true.
    LoginItem::backend = [](bool) { throw VellError::refused(QStringLiteral("not allowed")); };
    run.check(LoginItem::set(false).has_value() && VellPrefs::startAtLogin(),
              QStringLiteral("if macOS refuses, the setting stays as it was and the user is told"));

    LoginItem::backend = production;
    bool refused = false;
    try {
        // The real backend is called directly, and the check below expects it to throw a VellError
        // while testing.
        production(true);
    } catch (const VellError&) {
        refused = true;
    }
    run.check(refused, QStringLiteral("the real login-item switch refuses while testing"));
    // Removes the key so that no value written by the test stays in the settings.
    Settings::shared().remove(VellPrefs::startAtLoginKey);
}

} // namespace

void lifecycleTests(PMTestRun& run, const QString& folder)
{
    run.begin(QStringLiteral("Menu-bar mode: closing the window keeps monitoring running; Quit really quits"));
    const auto store = groupStore(run, folder, QStringLiteral("lifecycle.sqlite"));
    // groupStore gives nothing when the store cannot be opened; the group then stops without
    // further checks.
    if (!store)
        return;
    VellStore::setShared(store);
    // Poll once a second so that looks happen within the run-loop waits above.
    Settings::shared().setValue(VellPrefs::pollKey, 1.0);

    const auto looks = std::make_shared<Counter>();
    NetMonitor monitor;
    watch(monitor, looks);
    VellPrefs::setKeepWatching(true);

    menuBarMode(run, monitor, *store, *looks);
    menuAndIcon(run, monitor, *store);
    loginItem(run);
}

} // namespace VellSelfTest
