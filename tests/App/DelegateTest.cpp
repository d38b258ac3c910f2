/*
 * Tests VellDelegate's launch order, its timers, the exit of a second copy, the login item, the
 * alert toasts, the closing of windows and waking. The fixture routes the delegate's desktop hooks
 * (single-instance claim, window watching, main-window visibility, activation policy, wake source)
 * through lambdas and small classes that append to one shared log. It also logs the monitor
 * starting, a security check starting and the store's revision changing. Tests compare that log
 * with an expected order, and TearDown puts every replaced hook and preference back so that later
 * tests start from the defaults.
 */
#include "App/AppModel.h"
#include "App/LoginItem.h"
#include "App/VellDelegate.h"
#include "Base/VellPrefs.h"
#include "Monitor/NetMonitor.h"
#include "Monitor/VellNotifier.h"
#include "Platform/Settings.h"
#include "Platform/WakeSource.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Every stand-in writes what happened to one shared log, so the order shows.
using Log = std::shared_ptr<QStringList>;

// Records each call the notifier makes to its backend and posts nothing.
class LoggingNotifier final : public NotificationBackend {
public:
    explicit LoggingNotifier(Log log) : log_(std::move(log)) {}
    void setUp(const QList<NotificationCategory>&, ResponseHandler) override { log_->append("notifications"); }
    void requestPermission() override { log_->append("permission"); }
    void post(const NotificationRequest&) override { log_->append("post"); }

private:
    Log log_;
};

class FakeWake final : public WakeSource {
public:
    explicit FakeWake(Log log) : log_(std::move(log)) {}
    // Emits woke directly, so the delegate's wake handling runs at once on this thread.
    void wake() { Q_EMIT woke(); }

protected:
    // Qt calls this whenever something connects to a signal; logging only for woke shows when the
    // delegate subscribes to waking.
    void connectNotify(const QMetaMethod& signal) override
    {
        if (signal == QMetaMethod::fromSignal(&WakeSource::woke))
            log_->append("wake watcher");
    }

private:
    Log log_;
};

class Delegate : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, so the directory exists before the store opens its file in it and is
    // removed only after the store is gone.
    std::shared_ptr<VellStore> store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
    Log log = std::make_shared<QStringList>();
    // Declared after log, which it receives at construction.
    FakeWake wake{log};
    bool firstCopy = true;
    bool mainVisible = false;
    // How often the delegate asked whether the main window is visible: its
    // check after a window closed has run once the count moves.
    int visibilityChecks = 0;
    bool systemLoginItem = false;
    QList<ActivationPolicy> policies;
    // The callback the delegate hands to watchWindowsClosing; tests call it to act as a window
    // closing.
    std::function<void()> windowClosing;
    int terminated = 0;
    std::unique_ptr<VellDelegate> delegate;
    QList<QMetaObject::Connection> watches;

    void SetUp() override
    {
        // Every hook is set before the delegate is built in the last step, since launch uses them.
        VellStore::setShared(store);
        VellNotifier::setBackend(std::make_shared<LoggingNotifier>(log));
        AppModel::securityReader = [] { return AppModel::SecurityReading(); };
        NetMonitor& monitor = NetMonitor::shared();
        // Snapshots come back empty, so the monitor runs without reading the machine.
        monitor.snapshotProvider = [] { return NetSnapshot(); };
        // Counts terminate requests instead of ending the test process.
        VellLifecycle::terminate = [this] { ++terminated; };
        // The login item may be read but never changed: any call to the backend fails the test.
        LoginItem::backend = [](bool) { ADD_FAILURE() << "the login item was changed"; };
        LoginItem::status = [this] {
            log->append("login item");
            return systemLoginItem;
        };
        // Kept so that TearDown can disconnect them; the monitor and the model are shared and
        // outlive each test.
        watches = {
            QObject::connect(&monitor, &NetMonitor::runningChanged,
                             [this] {
                                 // Logs only the start, not the stop.
                                 if (NetMonitor::shared().running())
                                     log->append("monitor");
                             }),
            QObject::connect(&AppModel::shared(), &AppModel::checkingSecurityChanged,
                             [this] {
                                 if (AppModel::shared().checkingSecurity())
                                     log->append("security check");
                             }),
            // The clean-up shows only when it removes something: a row far older than the retention.
            QObject::connect(store.get(), &VellStore::revisionChanged, [this] { log->append("clean-up"); }),
        };
        // Written before launch, so that launch's clean-up has a row to remove and shows in the
        // log.
        store->recordConnection("old", NetProto::tcp, {"192.0.2.1", 443}, std::nullopt, "", "", 1e9, 1, 1);
        delegate = std::make_unique<VellDelegate>(desktop());
    }

    void TearDown() override
    {
        // The delegate goes first, before the hooks it used are restored.
        delegate.reset();
        for (const auto& c : watches)
            QObject::disconnect(c);
        NetMonitor::shared().stop();
        NetMonitor::shared().engine().onAlert = nullptr;
        (void)QTest::qWaitFor([&] { return !AppModel::shared().checkingSecurity(); }, 60000);
        AppModel::securityReader = [] { return AppModel::readSecurity(); };
        AppModel::shared().setToast(std::nullopt);
        VellNotifier::setBackend(nullptr);
        VellLifecycle::terminate = VellLifecycle::terminateApplication;
        LoginItem::backend = LoginItem::systemBackend;
        LoginItem::status = LoginItem::systemStatus;
        // Removing the keys lets each test start from the default preferences.
        for (const QString& key :
             {VellPrefs::monitorKey, VellPrefs::notifyKey, VellPrefs::keepWatchingKey, VellPrefs::startAtLoginKey})
            Settings::shared().remove(key);
        VellStore::setShared(nullptr);
    }

    VellDelegate::Desktop desktop()
    {
        // Each hook logs its call where the order matters, and keeps what the delegate passes in.
        return {.claimFirstCopy =
                    [this] {
                        log->append("single instance");
                        return firstCopy;
                    },
                .watchWindowsClosing =
                    [this](std::function<void()> f) {
                        log->append("window watcher");
                        windowClosing = std::move(f);
                    },
                .mainWindowVisible =
                    [this] {
                        ++visibilityChecks;
                        return mainVisible;
                    },
                .setActivationPolicy = [this](ActivationPolicy p) { policies.append(p); },
                .wake = &wake};
    }
};

} // namespace

TEST_F(Delegate, LaunchRunsInOrder)
{
    // launch returns true for the first copy.
    ASSERT_TRUE(delegate->launch());
    EXPECT_EQ(*log, (QStringList{"single instance", "notifications", "permission", "monitor", "security check",
                                 "clean-up", "window watcher", "login item", "wake watcher"}));
    // Both timers repeat, use precise timing and are already running after launch.
    for (const QTimer* timer : {delegate->securityTimer(), delegate->cleanTimer()}) {
        ASSERT_TRUE(timer);
        EXPECT_TRUE(timer->isActive());
        EXPECT_FALSE(timer->isSingleShot());
        EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    }
    // Ten minutes between security checks and one hour between clean-ups.
    EXPECT_EQ(delegate->securityTimer()->interval(), 600 * 1000);
    EXPECT_EQ(delegate->cleanTimer()->interval(), 3600 * 1000);
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(delegate->shouldHandleReopen());
}

TEST_F(Delegate, TheTimersRunTheirJobs)
{
    ASSERT_TRUE(delegate->launch());
    (void)QTest::qWaitFor([&] { return !AppModel::shared().checkingSecurity(); }, 60000);
    log->clear();
    // Emitting timeout directly runs the timer's job now, without waiting for its interval.
    QMetaObject::invokeMethod(const_cast<QTimer*>(delegate->securityTimer()), "timeout", Qt::DirectConnection);
    // Launch's clean-up removed the earlier old row, so another one is written for this clean-up
    // to remove.
    store->recordConnection("old", NetProto::tcp, {"192.0.2.1", 443}, std::nullopt, "", "", 1e9, 1, 1);
    QMetaObject::invokeMethod(const_cast<QTimer*>(delegate->cleanTimer()), "timeout", Qt::DirectConnection);
    EXPECT_EQ(*log, (QStringList{"security check", "clean-up"}));
}

TEST_F(Delegate, ASecondCopyOnlyAsksTheFirst)
{
    // A second copy claims nothing: launch returns false, asks to terminate once and sets up no
    // monitor, timers or alert handler.
    firstCopy = false;
    EXPECT_FALSE(delegate->launch());
    EXPECT_EQ(*log, QStringList{"single instance"});
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(NetMonitor::shared().running());
    EXPECT_FALSE(delegate->securityTimer());
    EXPECT_FALSE(delegate->cleanTimer());
    EXPECT_FALSE(NetMonitor::shared().engine().onAlert);
}

TEST_F(Delegate, SwitchesOffLeaveThePeriodicJobs)
{
    // With monitoring and notifications off, neither the permission request nor the monitor start
    // appears in the log, but both timers still run.
    Settings::shared().setValue(VellPrefs::monitorKey, false);
    Settings::shared().setValue(VellPrefs::notifyKey, false);
    ASSERT_TRUE(delegate->launch());
    EXPECT_EQ(*log, (QStringList{"single instance", "notifications", "security check", "clean-up", "window watcher",
                                 "login item", "wake watcher"}));
    EXPECT_FALSE(NetMonitor::shared().running());
    EXPECT_TRUE(delegate->securityTimer()->isActive());
    EXPECT_TRUE(delegate->cleanTimer()->isActive());
}

TEST_F(Delegate, TheSystemsLoginItemStateWins)
{
    // Each of the four combinations uses a new delegate; after launch the stored preference equals
    // the system's state whatever was stored before.
    for (const bool system : {false, true}) {
        for (const bool stored : {false, true}) {
            VellPrefs::setStartAtLogin(stored);
            systemLoginItem = system;
            VellDelegate fresh(desktop());
            fresh.launch();
            EXPECT_EQ(VellPrefs::startAtLogin(), system);
            // Each launch starts the monitor, so it is stopped before the next one.
            NetMonitor::shared().stop();
        }
    }
}

TEST_F(Delegate, AlertsThatNeedTheUserRaiseAToast)
{
    ASSERT_TRUE(delegate->launch());
    // Launch installs the engine's alert handler.
    const auto& onAlert = NetMonitor::shared().engine().onAlert;
    ASSERT_TRUE(onAlert);
    for (const AlertKind kind : AlertKinds::allCases) {
        AppModel::shared().setToast(std::nullopt);
        VellAlert alert;
        alert.id = 7;
        alert.kind = kind;
        onAlert(alert);
        // Only these three kinds raise a toast; every other kind leaves it empty.
        const bool toast = kind == AlertKind::newApp || kind == AlertKind::suspicious ||
                           kind == AlertKind::blockPending;
        EXPECT_EQ(AppModel::shared().toast(), toast ? std::optional(alert) : std::nullopt)
            << AlertKinds::text(kind).toStdString();
    }
}

TEST_F(Delegate, ClosingTheMainWindowEntersMenuBarModeWhenKeepingWatch)
{
    ASSERT_TRUE(delegate->launch());
    ASSERT_TRUE(windowClosing);

    // A window closed and its check ran: true once the delegate has asked
    // about the main window since `before`. A loaded machine may run the
    // check long after its delay, so the test waits for it rather than for
    // the delay.
    const auto checked = [&](int before) { return QTest::qWaitFor([&] { return visibilityChecks > before; }, 30000); };

    // Another window closed; the main window is still there.
    mainVisible = true;
    // The main window is still visible, so the check after closing changes no policy.
    int before = visibilityChecks;
    windowClosing();
    ASSERT_TRUE(checked(before));
    EXPECT_TRUE(policies.isEmpty());

    // The main window closed: the check waits for it to be gone.
    mainVisible = false;
    QElapsedTimer sinceClosing;
    sinceClosing.start();
    windowClosing();
    // Half the delay: the policy must not change before the check has run.
    QTest::qWait(VellDelegate::closeCheckDelayMs / 2);
    // Only meaningful while the delay has not run out: a loaded machine may
    // have held this test back longer than that.
    if (sinceClosing.elapsed() < VellDelegate::closeCheckDelayMs) {
        EXPECT_TRUE(policies.isEmpty());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !policies.isEmpty(); }, 30000));
    // With keep-watching on, closing the main window switches to the accessory policy and the
    // monitor keeps running.
    EXPECT_EQ(policies, QList<ActivationPolicy>{ActivationPolicy::accessory});
    EXPECT_TRUE(NetMonitor::shared().running());
    EXPECT_FALSE(delegate->shouldTerminateAfterLastWindowClosed());

    // Without keeping watch there is no menu-bar mode: the last window quits.
    VellPrefs::setKeepWatching(false);
    policies.clear();
    before = visibilityChecks;
    windowClosing();
    ASSERT_TRUE(checked(before));
    EXPECT_TRUE(policies.isEmpty());
    EXPECT_TRUE(delegate->shouldTerminateAfterLastWindowClosed());

    // Termination stops the monitor.
    delegate->willTerminate();
    EXPECT_FALSE(NetMonitor::shared().running());
}

TEST_F(Delegate, WakingStartsAFreshSession)
{
    ASSERT_TRUE(delegate->launch());
    NetMonitor& monitor = NetMonitor::shared();
    QSignalSpy graph(&monitor, &NetMonitor::graphChanged);
    // Waits for the monitor's first update, so that the reset below has something to clear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.lastUpdate().has_value(); }, 30000));
    graph.clear();
    // Waking clears the session at once: one graphChanged signal, an empty graph and no last
    // update.
    wake.wake();
    EXPECT_EQ(graph.size(), 1);
    EXPECT_TRUE(monitor.graph().isEmpty());
    EXPECT_FALSE(monitor.lastUpdate().has_value());
}
