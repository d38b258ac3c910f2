/*
 * Checks how alerts become notification requests: the identifier built from the alert id, the
 * body, sound, category and thread chosen per kind, and the category list with its actions. It
 * also checks that setup, permission requests and posts reach the backend only while notifications
 * are enabled and not testing. setBackend is a static setter, so the backend is shared by all
 * tests; each test that installs a recording backend puts nullptr back before it ends.
 */
#include "Monitor/VellNotifier.h"

#include "Base/VellRuntime.h"
#include "support/TestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Only kind and id vary, so every expectation below can be read against these fixed app, title,
// detail and remote values.
VellAlert alert(AlertKind kind, qint64 id = 42)
{
    return {.id = id,
            .time = 1719914400,
            .kind = kind,
            .appKey = QStringLiteral("com.example.chat"),
            .appName = QStringLiteral("Chat"),
            .title = QStringLiteral("New app connecting: Chat"),
            .detail = QStringLiteral("the detail"),
            .remote = QStringLiteral("198.18.0.1:443"),
            .status = AlertStatus::open};
}

TEST(VellNotifier, ANewAppNotificationAsksAboutTheApp)
{
    const NotificationRequest r = VellNotifier::request(alert(AlertKind::newApp));
    EXPECT_EQ(r.identifier, QStringLiteral("pm-alert-42"));
    EXPECT_EQ(r.title, QStringLiteral("New app connecting: Chat"));
    // The new-app body is built from the remote endpoint, not from detail; the other kinds below
    // show detail unchanged.
    EXPECT_EQ(r.body, QStringLiteral("Reached 198.18.0.1:443. Allow it, or mark it suspicious?"));
    EXPECT_TRUE(r.sound);
    EXPECT_EQ(r.category, QStringLiteral("PM_NEW_APP"));
    EXPECT_EQ(r.thread, QStringLiteral("newApp"));
    // The type is checked as well as the value, because toLongLong would also succeed on an int or
    // a numeric string.
    EXPECT_EQ(r.userInfo.value("alertID").typeId(), QMetaType::LongLong);
    EXPECT_EQ(r.userInfo.value("alertID").toLongLong(), 42);
    EXPECT_EQ(r.userInfo.value("appKey").toString(), QStringLiteral("com.example.chat"));
}

TEST(VellNotifier, OtherKindsShowTheirDetail)
{
    // Of these kinds only suspicious plays a sound, all share the PM_ALERT category, and the
    // thread is the kind's own name.
    const struct {
        AlertKind kind;
        bool sound;
        const char* thread;
    } cases[] = {
        {AlertKind::rule, false, "rule"},
        {AlertKind::blockPending, false, "blockPending"},
        {AlertKind::suspicious, true, "suspicious"},
        {AlertKind::info, false, "info"},
    };
    for (const auto& c : cases) {
        const NotificationRequest r = VellNotifier::request(alert(c.kind, 7));
        EXPECT_EQ(r.body, QStringLiteral("the detail")) << c.thread;
        EXPECT_EQ(r.sound, c.sound) << c.thread;
        EXPECT_EQ(r.category, QStringLiteral("PM_ALERT")) << c.thread;
        EXPECT_EQ(r.thread, QString::fromUtf8(c.thread));
        EXPECT_EQ(r.identifier, QStringLiteral("pm-alert-7"));
    }
}

// Alerts of a look whose rows were rolled back carry no id; posted under one
// identifier they would replace each other and only the last would be seen.
TEST(VellNotifier, AlertsWithoutAnIDEachGetANotificationOfTheirOwn)
{
    auto recorder = std::make_shared<RecordingNotificationBackend>();
    VellNotifier::setBackend(recorder);
    for (int i = 0; i < 3; ++i)
        VellNotifier::post(alert(AlertKind::newApp, 0));
    VellNotifier::post(alert(AlertKind::rule, 0));
    VellNotifier::setBackend(nullptr);

    ASSERT_EQ(recorder->posted.size(), 4);
    QSet<QString> identifiers;
    for (const NotificationRequest& r : recorder->posted) {
        identifiers.insert(r.identifier);
        // With id 0 a suffix follows "pm-alert-0-"; the set size of 4 below proves the suffix
        // differs on every post, across kinds too.
        EXPECT_TRUE(r.identifier.startsWith("pm-alert-0-")) << r.identifier.toStdString();
        EXPECT_EQ(r.userInfo.value("alertID").toLongLong(), 0); // an answer still decides nothing
    }
    EXPECT_EQ(identifiers.size(), 4);
}

TEST(VellNotifier, TheNewAppCategoryCarriesAllowAndMarkSuspicious)
{
    const QList<NotificationCategory> expected{
        {"PM_NEW_APP", {{"PM_ALLOW", "Allow", false}, {"PM_SUSPICIOUS", "Mark Suspicious", true}}},
        {"PM_ALERT", {}},
    };
    // QList equality is ordered, so the categories must come in this order, and so must the
    // actions inside PM_NEW_APP.
    EXPECT_EQ(VellNotifier::categories(), expected);
}

TEST(VellNotifier, NothingReachesTheServiceWhileSwitchedOffOrTesting)
{
    auto recorder = std::make_shared<RecordingNotificationBackend>();
    VellNotifier::setBackend(recorder);
    QList<NotificationResponse> answers;
    const auto everything = [&] {
        VellNotifier::setUp([&](const NotificationResponse& r) { answers.append(r); });
        VellNotifier::requestPermission();
        VellNotifier::post(alert(AlertKind::newApp));
    };

    // Disabled and testing are tried one at a time, so each blocks on its own; the scoped testing
    // flag is restored when its block ends.
    VellNotifier::setEnabled(false);
    everything();
    VellNotifier::setEnabled(true);
    {
        const auto testing = TestSupport::Scoped::testing(true);
        everything();
    }
    EXPECT_EQ(recorder->setUps, 0);
    EXPECT_EQ(recorder->permissionRequests, 0);
    EXPECT_TRUE(recorder->posted.isEmpty());

    // With both blockers lifted, one round gives exactly one setup carrying the categories, one
    // permission request and one post equal to request().
    everything();
    EXPECT_EQ(recorder->setUps, 1);
    EXPECT_EQ(recorder->categories, VellNotifier::categories());
    EXPECT_EQ(recorder->permissionRequests, 1);
    ASSERT_EQ(recorder->posted, QList<NotificationRequest>{VellNotifier::request(alert(AlertKind::newApp))});
    const NotificationResponse answer{"pm-alert-42", VellNotifier::allowAction, recorder->posted[0].userInfo};
    // A response fed to the backend must reach the handler given to setUp unchanged.
    recorder->respond(answer);
    EXPECT_EQ(answers, QList<NotificationResponse>{answer});
    VellNotifier::setBackend(nullptr);
}

} // namespace
