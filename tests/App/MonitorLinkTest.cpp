/*
 * Tests how AppModel works with the network monitor and with notifications. It checks the rule
 * proposed for a live connection and the monitor's open-alert count after each decision. It checks
 * automatic owner lookups, which ask at most one address per call, and notification answers, which
 * act only after a turn of the main queue. Every test runs on ModelTest, whose hooks fail the test
 * on any unexpected lookup or firewall script.
 */
#include "ModelFixture.h"

#include "App/VellNotificationHandler.h"
#include "Monitor/NetMonitor.h"
#include "Monitor/VellNotifier.h"
#include "Platform/Settings.h"

namespace {

// Every connection belongs to the same app. Its id is the remote address, so different addresses
// count as different connections.
LiveConnection conn(const QString& remote, std::optional<qint64> port, AddressKind kind = AddressKind::publicNet,
                    NetProto proto = NetProto::tcp, const QString& host = {})
{
    LiveConnection c;
    c.app = {"com.example.app", "Example", "/Applications/Example.app", "com.example.app", false};
    c.flow.proto = proto;
    c.flow.remote = {remote, port};
    c.kind = kind;
    c.host = host;
    c.id = remote;
    return c;
}

// The proposed rule is an unsaved alert rule (id 0, enabled, created at the clock's time). Its
// host is the known host name if there is one, otherwise the remote address. The port is copied,
// including no port. The protocol is tcp only for TCP, and "any" for UDP and QUIC.
TEST_F(ModelTest, RuleProposedForALiveConnection)
{
    // Pins the clock so that the rule's created time can be compared exactly.
    const auto clock = TestSupport::Scoped::clock(noon);
    const Rule udp = AppModel::ruleFor(conn("203.0.113.5", 443, AddressKind::documentation, NetProto::udp));
    EXPECT_EQ(udp.id, 0);
    EXPECT_TRUE(udp.enabled);
    EXPECT_EQ(udp.appKey, "com.example.app");
    EXPECT_EQ(udp.appName, "Example");
    EXPECT_EQ(udp.host, "203.0.113.5");
    EXPECT_EQ(udp.port, 443);
    EXPECT_EQ(udp.proto, "any");
    EXPECT_EQ(udp.action, RuleAction::alert);
    EXPECT_EQ(udp.note, "");
    EXPECT_EQ(udp.created, noon);

    const Rule tcp = AppModel::ruleFor(conn("192.0.2.1", std::nullopt, AddressKind::documentation, NetProto::tcp,
                                            "mail.example.test"));
    EXPECT_EQ(tcp.host, "mail.example.test");
    EXPECT_EQ(tcp.port, std::nullopt);
    EXPECT_EQ(tcp.proto, "tcp");
    EXPECT_EQ(AppModel::ruleFor(conn("192.0.2.1", 1, AddressKind::publicNet, NetProto::quic)).proto, "any");
}

// The count starts at a false 99. After dismissing one of two open alerts it reads 1, so the model
// sets the count from the store and does not decrement it.
TEST_F(ModelTest, DecisionsKeepTheMonitorsOpenAlertCount)
{
    store->insertApp({"a", "A", "", std::nullopt, false}, AppStatus::new_, noon);
    VellAlert alert;
    alert.kind = AlertKind::newApp;
    alert.appKey = "a";
    alert.appName = "A";
    alert.id = store->addAlert(alert);
    VellAlert other = alert;
    other.kind = AlertKind::rule;
    other.id = store->addAlert(other);

    NetMonitor& monitor = NetMonitor::shared();
    monitor.setOpenAlerts(99);
    QSignalSpy count(&monitor, &NetMonitor::openAlertsChanged);
    model.dismiss(other);
    EXPECT_EQ(monitor.openAlerts(), 1);
    model.decide(alert, true);
    EXPECT_EQ(monitor.openAlerts(), 0);
    model.setAppStatus(*store->app("a"), AppStatus::allowed); // the same count is assigned again
    // Three signals for three assignments: openAlertsChanged is emitted even when setAppStatus
    // assigns an unchanged 0.
    EXPECT_EQ(count.count(), 3);
}

class AutoOwnerTest : public ModelTest {
protected:
    QStringList asked;

    void SetUp() override
    {
        ModelTest::SetUp();
        Settings::shared().setValue(VellPrefs::ownerAutoKey, true);
        AppModel::ownerFetch = [this](const QString& ip, OwnerLookup::Completion done) {
            asked << ip;
            if (ip == "198.51.100.9")
                done(VellError::refused("no answer"));
        };
    }
    void TearDown() override
    {
        Settings::shared().remove(VellPrefs::ownerAutoKey);
        ModelTest::TearDown();
    }
};

// Each call asks about at most one address. Loopback, private-network and already-saved addresses
// are skipped, as are addresses that have failed or are still busy.
TEST_F(AutoOwnerTest, OneLookupPerLookForTheBusiestUnknownPublicAddress)
{
    store->saveOwner({"N", "Saved Org", "NL", "203.0.113.0", "203.0.113.255", "rdap", noon});
    const QList<LiveConnection> live{
        conn("127.0.0.1", 80, AddressKind::loopback),
        conn("192.168.1.20", 80, AddressKind::privateLAN),
        conn("203.0.113.4", 443), // its owner is saved in the store
        conn("198.51.100.9", 443),
        conn("198.51.100.10", 443),
        conn("198.51.100.11", 443),
    };
    model.lookUpOwnerAutomatically(live);
    EXPECT_EQ(asked, QStringList{"198.51.100.9"}); // fails at once
    model.lookUpOwnerAutomatically(live);
    EXPECT_EQ(asked, (QStringList{"198.51.100.9", "198.51.100.10"})); // the failed one is skipped
    model.lookUpOwnerAutomatically(live);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), "198.51.100.11"); // .10 is still busy
    model.lookUpOwnerAutomatically(live);
    EXPECT_EQ(asked.size(), 3); // nothing left

    // The user's own request retries the failed address.
    model.lookUpOwner("198.51.100.9");
    // An explicit request bypasses the skip that automatic lookups apply to failed addresses.
    EXPECT_EQ(asked.size(), 4);
}

// No lookup is made when the preference is off, or when VellRuntime is in testing mode.
// ModelTest's TearDown switches testing off again.
TEST_F(AutoOwnerTest, NothingWhenSwitchedOffOrTesting)
{
    const QList<LiveConnection> live{conn("198.51.100.10", 443)};
    Settings::shared().setValue(VellPrefs::ownerAutoKey, false);
    model.lookUpOwnerAutomatically(live);
    Settings::shared().setValue(VellPrefs::ownerAutoKey, true);
    VellRuntime::setTesting(true);
    model.lookUpOwnerAutomatically(live);
    EXPECT_TRUE(asked.isEmpty());
}

// Once AppModel::shared() is reached, the shared monitor's ownerLookup is set and routes to that
// model's automatic lookup. The asked address then shows in the shared model's busy set.
TEST_F(AutoOwnerTest, TheSharedModelServesTheSharedMonitor)
{
    AppModel& shared = AppModel::shared();
    ASSERT_TRUE(NetMonitor::shared().ownerLookup);
    NetMonitor::shared().ownerLookup({conn("198.51.100.10", 443)});
    EXPECT_EQ(asked, QStringList{"198.51.100.10"});
    EXPECT_TRUE(shared.ownerBusy().contains("198.51.100.10"));
}

// The handler acts on the fixture's model. activate is replaced so that each time the app would be
// brought forward is counted.
class NotificationAnswerTest : public ModelTest {
protected:
    VellNotificationHandler handler{model};
    int activations = 0;

    void SetUp() override
    {
        ModelTest::SetUp();
        VellNotificationHandler::activate = [this] { ++activations; };
    }
    void TearDown() override
    {
        VellNotificationHandler::activate = nullptr;
        ModelTest::TearDown();
    }

    // Saves the app as new with an open new-app alert, and returns the alert with the id the store
    // gave it.
    VellAlert newApp(const QString& key)
    {
        store->insertApp({key, key.toUpper(), "", std::nullopt, false}, AppStatus::new_, noon);
        VellAlert a;
        a.time = noon;
        a.kind = AlertKind::newApp;
        a.appKey = key;
        a.appName = key.toUpper();
        a.id = store->addAlert(a);
        return a;
    }

    // Sends an answer carrying the id under alertIDKey. Nothing changes until the main queue
    // turns, and then the alerts screen shows. The screen is reset so that the next answer can be
    // checked the same way.
    void answer(const QVariant& id, const QString& action)
    {
        handler.didReceive({"pm-alert-x", action, {{VellNotifier::alertIDKey, id}, {VellNotifier::appKeyKey, "x"}}});
        EXPECT_EQ(model.screen(), Screen::dashboard); // the work waits for the main queue
        turn();
        EXPECT_EQ(model.screen(), Screen::alerts);
        model.setScreen(Screen::dashboard);
    }
};

// Allowing the app also adds one rule and sets the confirmation message. Each answer activates the
// app once, so two answers give 2.
TEST_F(NotificationAnswerTest, ButtonsDecideAboutTheApp)
{
    const VellAlert a = newApp("a");
    const VellAlert b = newApp("b");
    answer(QVariant::fromValue<qint64>(a.id), VellNotifier::allowAction);
    EXPECT_EQ(store->app("a")->status, AppStatus::allowed);
    EXPECT_EQ(message(), "A is allowed. You won't be alerted about it again.");
    EXPECT_EQ(store->rules().size(), 1);

    // A platform integer finds its alert too.
    answer(QVariant::fromValue<int>(int(b.id)), VellNotifier::suspiciousAction);
    EXPECT_EQ(store->app("b")->status, AppStatus::suspicious);
    EXPECT_EQ(activations, 2);
}

// A default click, an unknown id, id 0 and an id given as text all decide nothing and leave no
// message. All four still activate the app and open the alerts screen.
TEST_F(NotificationAnswerTest, OtherAnswersOnlyOpenTheAlertsScreen)
{
    const VellAlert a = newApp("a");
    answer(QVariant::fromValue<qint64>(a.id), NotificationResponse::defaultAction);
    answer(QVariant::fromValue<qint64>(a.id + 100), VellNotifier::allowAction); // unknown alert
    answer(QVariant::fromValue<qint64>(0), VellNotifier::allowAction);
    answer(QString::number(a.id), VellNotifier::allowAction); // not a number
    EXPECT_EQ(store->app("a")->status, AppStatus::new_);
    EXPECT_EQ(model.message(), std::nullopt);
    EXPECT_EQ(activations, 4);

    // The fixture still holds the store, but with no shared store the answer decides nothing.
    VellStore::setShared(nullptr);
    answer(QVariant::fromValue<qint64>(a.id), VellNotifier::allowAction);
    EXPECT_EQ(store->app("a")->status, AppStatus::new_);
}

// 5000 newer alerts, inserted in one transaction, push the old alert out of the range that is
// searched, so allowing it has no effect.
TEST_F(NotificationAnswerTest, OnlyTheNewest5000AlertsAreSearched)
{
    const VellAlert old = newApp("old");
    VellAlert later;
    later.kind = AlertKind::info;
    later.appKey = "later";
    store->db().transaction([&] {
        for (int i = 0; i < 5000; ++i) {
            later.time = noon + 1 + i;
            store->addAlert(later);
        }
    });
    answer(QVariant::fromValue<qint64>(old.id), VellNotifier::allowAction);
    EXPECT_EQ(store->app("old")->status, AppStatus::new_);
}

// Here the answer goes through the recording backend set up with the notifier's categories and the
// handler's callback, not through didReceive directly.
TEST_F(NotificationAnswerTest, TheHandlerServesTheNotificationLayer)
{
    const VellAlert a = newApp("a");
    RecordingNotificationBackend backend;
    backend.setUp(VellNotifier::categories(), handler.handler());
    backend.respond(
        {"pm-alert-1", VellNotifier::allowAction, {{VellNotifier::alertIDKey, QVariant::fromValue<qint64>(a.id)}}});
    turn();
    EXPECT_EQ(model.screen(), Screen::alerts);
    EXPECT_EQ(store->app("a")->status, AppStatus::allowed);
}

} // namespace
