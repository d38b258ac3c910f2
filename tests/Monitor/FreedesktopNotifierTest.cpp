// The desktop notification backend against a stand-in notification service
// on a private session bus of its own.
#include "Monitor/VellNotifier.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks the desktop notification backend against a fake notification service on a private bus
// that each test starts, and skips the test when that bus cannot start. The fake records the
// arguments of every Notify call and hands back ids. Tests post alerts through the backend, wait
// for the recorded calls, then check the summary, body, actions and hints. Answers are simulated
// by emitAction, which sends ActionInvoked from a chosen connection. handledAll, using a Barrier,
// makes sure the client has processed every earlier signal before the collected answers are
// counted.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Only the Notify arguments the tests inspect are kept; the app name, icon and timeout are
    // dropped.
    struct Call {
        uint replaces;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    // body-markup is advertised by default, so the backend is expected to escape bodies; the
    // plain-body test removes it.
    QStringList capabilities{"actions", "body-markup"};
    QList<Call> calls;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        calls.append({replaces, summary, body, actions, hints});
        // A new notification gets 6 plus the number of calls, so the first one is 7, the id the
        // tests use when answering and when checking replacement; a replaced id is handed back
        // unchanged.
        return replaces ? replaces : uint(6 + calls.size());
    }
};

// Counts the test's own barrier signals.
class Barrier : public QObject {
    Q_OBJECT
public:
    // Counts Reached signals delivered to the slot; handledAll waits until this is above zero.
    int reached = 0;
public Q_SLOTS:
    void reach() { ++reached; }
};

class FreedesktopNotifier : public ::testing::Test {
protected:
    PrivateBus bus;
    QString address;

    void SetUp() override
    {
        // A reason returned by start means the bus could not run, so the test is skipped rather
        // than failed.
        if (const QString why = bus.start(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        address = bus.address();
    }
    QDBusConnection connect(const char* name) { return bus.connect(name); }
    // Returns once `client` has handled every message `from` sent before:
    // the bus delivers one sender's messages to one receiver in order, so a
    // signal sent now and seen by the client comes after all of them.
    static bool handledAll(QDBusConnection& from, QDBusConnection& client)
    {
        static const QString path = QStringLiteral("/pm/test/barrier"), interface = QStringLiteral("pm.test.Barrier");
        Barrier barrier;
        // The empty service name accepts the signal from any sender; without a connection the
        // barrier can never be reached, so false is returned at once.
        if (!client.connect({}, path, interface, QStringLiteral("Reached"), &barrier, SLOT(reach())))
            return false;
        // Sent to the client by name, so no match rule on the bus is waited for.
        from.send(QDBusMessage::createTargetedSignal(client.baseService(), path, interface, QStringLiteral("Reached")));
        // Waits at most 30 seconds, pumping events so the slot can run.
        const bool reached = QTest::qWaitFor([&] { return barrier.reached > 0; }, 30000);
        // Disconnects before the stack-local barrier is destroyed, so no later signal reaches it.
        client.disconnect({}, path, interface, QStringLiteral("Reached"), &barrier, SLOT(reach()));
        return reached;
    }
    static void emitAction(QDBusConnection& from, uint id, const QString& action)
    {
        // Path and interface match the real service, so the sending connection is the only
        // difference between a genuine answer and an intruder's.
        auto signal = QDBusMessage::createSignal(FreedesktopNotificationBackend::path,
                                                 FreedesktopNotificationBackend::service,
                                                 QStringLiteral("ActionInvoked"));
        signal << id << action;
        from.send(signal);
    }
};

// The remote text ends up in the body, which lets tests probe escaping.
VellAlert newAppAlert(qint64 id, const QString& remote)
{
    return {.id = id,
            .time = 0,
            .kind = AlertKind::newApp,
            .appKey = "com.example.chat",
            .appName = "Chat",
            .title = "New app connecting: Chat",
            .detail = {},
            .remote = remote,
            .status = AlertStatus::open};
}

TEST_F(FreedesktopNotifier, PostsWithButtonsAndTakesAnswersOnlyFromTheService)
{
    QDBusConnection service = connect("pm-service"), client = connect("pm-client"), intruder = connect("pm-intruder");
    ASSERT_TRUE(service.isConnected() && client.isConnected() && intruder.isConnected());
    FakeNotificationService fake;
    ASSERT_TRUE(service.registerObject(FreedesktopNotificationBackend::path, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(FreedesktopNotificationBackend::service));

    FreedesktopNotificationBackend backend(client, "CRVN Portmoor");
    QList<NotificationResponse> answers;
    backend.setUp(VellNotifier::categories(), [&](const NotificationResponse& r) { answers.append(r); });
    // The remote holds markup characters to show they are escaped while the service reads markup.
    backend.post(VellNotifier::request(newAppAlert(42, "<b>x</b> & co:443")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 1; }, 30000));
    const auto& call = fake.calls[0];
    EXPECT_EQ(call.replaces, 0u);
    EXPECT_EQ(call.summary, "New app connecting: Chat");
    EXPECT_EQ(call.body, "Reached &lt;b&gt;x&lt;/b&gt; &amp; co:443. Allow it, or mark it suspicious?");
    // Actions alternate key and label: the default click with an empty label, then allow and
    // suspicious.
    EXPECT_EQ(call.actions, (QStringList{"default", "", "PM_ALLOW", "Allow", "PM_SUSPICIOUS", "Mark Suspicious"}));
    EXPECT_EQ(call.hints.value("sound-name").toString(), "message-new-instant");

    // Another program on the bus cannot answer in the user's name; the
    // service can, but only for a notification posted here.
    ASSERT_TRUE(handledAll(service, client)); // the Notify answer (the id) has arrived
    // The intruder answers for id 7, a real notification, and still must not produce an answer.
    emitAction(intruder, 7, VellNotifier::suspiciousAction);
    ASSERT_TRUE(handledAll(intruder, client));
    // Id 99 was never posted, so only the service's answer for 7 is delivered.
    emitAction(service, 99, VellNotifier::suspiciousAction);
    emitAction(service, 7, VellNotifier::allowAction);
    ASSERT_TRUE(handledAll(service, client));
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].identifier, "pm-alert-42");
    EXPECT_EQ(answers[0].action, VellNotifier::allowAction);
    EXPECT_EQ(answers[0].userInfo.value("alertID").toLongLong(), 42);
    EXPECT_EQ(answers[0].userInfo.value("appKey").toString(), "com.example.chat");

    // The same identifier replaces its notification; a rule alert has only
    // the plain click and no sound.
    backend.post(VellNotifier::request(newAppAlert(42, "198.18.0.1:443")));
    VellAlert rule = newAppAlert(43, "198.18.0.1:443");
    rule.kind = AlertKind::rule;
    rule.detail = "Your rule";
    backend.post(VellNotifier::request(rule));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 3; }, 30000));
    // The repeated identifier pm-alert-42 is mapped to the id 7 the service returned earlier.
    EXPECT_EQ(fake.calls[1].replaces, 7u);
    EXPECT_EQ(fake.calls[2].actions, (QStringList{"default", ""}));
    EXPECT_EQ(fake.calls[2].hints.value("suppress-sound").toBool(), true);

    // A closed notification takes no more answers.
    auto closed = QDBusMessage::createSignal(FreedesktopNotificationBackend::path,
                                             FreedesktopNotificationBackend::service,
                                             QStringLiteral("NotificationClosed"));
    // Arguments are the id and a close reason.
    closed << 7u << 2u;
    service.send(closed);
    emitAction(service, 7, NotificationResponse::defaultAction);
    // The rule alert was the third call with no replacement, so the fake returned 6 + 3 = 9; its
    // answer is still accepted after 7 closed.
    emitAction(service, 9, NotificationResponse::defaultAction);
    ASSERT_TRUE(handledAll(service, client));
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1].identifier, "pm-alert-43");
}

TEST_F(FreedesktopNotifier, BodiesStayPlainWhenTheServiceReadsNoMarkup)
{
    QDBusConnection service = connect("pm-service"), client = connect("pm-client");
    FakeNotificationService fake;
    fake.capabilities = {"actions"};
    ASSERT_TRUE(service.registerObject(FreedesktopNotificationBackend::path, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(FreedesktopNotificationBackend::service));
    FreedesktopNotificationBackend backend(client, "CRVN Portmoor");
    backend.post(VellNotifier::request(newAppAlert(1, "a&b:1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 1; }, 30000));
    // Without body-markup the ampersand passes through unescaped.
    EXPECT_EQ(fake.calls[0].body, "Reached a&b:1. Allow it, or mark it suspicious?");
}

TEST_F(FreedesktopNotifier, TheSystemBackendIsTheDesktopServiceWhenThereIsASessionBus)
{
    // Points the session bus variable at the private bus so the system backend finds one.
    const auto sessionBus = TestSupport::Scoped::env("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    const auto backend = NotificationBackend::system("CRVN Portmoor");
    EXPECT_NE(dynamic_cast<FreedesktopNotificationBackend*>(backend.get()), nullptr);
}

TEST(NotificationBackend, WithoutASessionBusNothingIsShown)
{
    const auto bus = TestSupport::Scoped::env("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // Qt may still reach a session bus without the variable, and then this case cannot be tested.
    if (QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "this process found a session bus anyway";
    const auto backend = NotificationBackend::system("CRVN Portmoor");
    EXPECT_NE(dynamic_cast<NullNotificationBackend*>(backend.get()), nullptr);
}

} // namespace

#include "FreedesktopNotifierTest.moc"
