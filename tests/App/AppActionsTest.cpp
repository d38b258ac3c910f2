/*
 * Tests the model's actions on alerts, app statuses and rules, reading every result back from the
 * store that ModelFixture provides. The helper newApp inserts an app with status new and adds a
 * newApp alert at noon, then returns that alert with its stored id. statusOf finds an alert by id,
 * and appWideAllows counts an app's allow rules whose host is '*'. Each test drives one model
 * action (decide, dismiss, setAppStatus, save, toggle or deleteRule) and then checks the store's
 * rows, the model's message and its toast.
 */
#include "ModelFixture.h"

namespace {

// Helpers on top of the shared model fixture; none of them keeps state of its own.
class AppActionsTest : public ModelTest {
protected:
    // An app with an open new-app alert; answers the stored alert.
    VellAlert newApp(const QString& key, const QString& name)
    {
        // insertApp ends in ON CONFLICT(key) DO NOTHING, so a second newApp for the same key would
        // add an alert but keep the app row and its first status.
        store->insertApp({key, name, "", std::nullopt, false}, AppStatus::new_, noon);
        VellAlert a;
        a.time = noon;
        a.kind = AlertKind::newApp;
        a.appKey = key;
        a.appName = name;
        a.title = "New app";
        // The returned id is copied into the alert, so later lookups by id and comparisons with
        // the toast match the stored row.
        a.id = store->addAlert(a);
        return a;
    }
    AlertStatus statusOf(qint64 alertID)
    {
        // Reads at most 5000 alerts, far more than any test here adds, so a missing id means the
        // alert was never stored.
        for (const VellAlert& a : store->alerts(5000))
            if (a.id == alertID)
                return a.status;
        // ADD_FAILURE marks the test failed but lets it go on; the returned open status only keeps
        // the caller's check running.
        ADD_FAILURE() << "no alert " << alertID;
        return AlertStatus::open;
    }
    qint64 appWideAllows(const QString& key)
    {
        return store->db().scalarInt("SELECT COUNT(*) FROM rules WHERE app_key = ? AND host = '*' AND "
                                     "action = 'allow'",
                                     {key});
    }
};

TEST_F(AppActionsTest, AllowingFromAnAlertAllowsTheAppAndClosesItsToast)
{
    // A second app's alert is set as the toast, which shows that deciding for one app leaves
    // another app's toast in place.
    const VellAlert mail = newApp("org.mail", "Mail\u00E9");
    const VellAlert other = newApp("org.other", "Other");
    model.setToast(other);
    QSignalSpy toast(&model, &AppModel::toastChanged);

    model.decide(mail, true);
    EXPECT_EQ(message(), "Mail\xC3\xA9 is allowed. You won't be alerted about it again.");
    EXPECT_EQ(store->app("org.mail")->status, AppStatus::allowed);
    EXPECT_EQ(statusOf(mail.id), AlertStatus::allowed);
    EXPECT_EQ(appWideAllows("org.mail"), 1);
    EXPECT_EQ(model.toast(), other); // another app's toast stays
    EXPECT_EQ(toast.count(), 0);

    // A second alert of the same app, shown as the toast: deciding closes it.
    VellAlert again = mail;
    // Same app, a different kind and a new row: this alert is not a new-app alert, so deciding
    // again leaves it open.
    again.kind = AlertKind::rule;
    again.id = store->addAlert(again);
    model.setToast(again);
    // The decision is made on the first alert, yet the toast of the same app's other alert still
    // closes.
    model.decide(mail, false);
    EXPECT_EQ(model.toast(), std::nullopt);
    EXPECT_EQ(message(),
              "Mail\xC3\xA9 is marked suspicious. You'll get an alert each time it reaches a new destination.");
    EXPECT_EQ(store->app("org.mail")->status, AppStatus::suspicious);
    EXPECT_EQ(statusOf(again.id), AlertStatus::open); // only the new-app alerts and the decided one change
    EXPECT_EQ(statusOf(mail.id), AlertStatus::suspicious);
    // Marking the app suspicious does not remove the app-wide allow rule that the earlier decision
    // added.
    EXPECT_EQ(appWideAllows("org.mail"), 1);
}

TEST_F(AppActionsTest, AnAlertForAnyAppOrNoAppAddsNoAllowRule)
{
    // Both the wildcard key and the empty key count as no single app, so the alert is allowed but
    // no rule is written.
    for (const QString& key : {QStringLiteral("*"), QString()}) {
        const VellAlert a = newApp(key, "Whatever");
        model.decide(a, true);
        EXPECT_EQ(statusOf(a.id), AlertStatus::allowed);
        EXPECT_EQ(appWideAllows(key), 0) << key.toStdString();
        EXPECT_EQ(message(), "Whatever is allowed. You won't be alerted about it again.");
    }
    EXPECT_TRUE(store->rules().isEmpty());
}

TEST_F(AppActionsTest, DismissingLeavesOtherToastsAndSaysNothing)
{
    const VellAlert a = newApp("a", "A");
    // b has the same app and kind as a but its own id, which shows that dismissing matches the
    // toast by alert and not by app.
    VellAlert b = a;
    b.id = store->addAlert(b);
    model.setToast(b);
    model.dismiss(a);
    EXPECT_EQ(statusOf(a.id), AlertStatus::dismissed);
    EXPECT_EQ(model.toast(), b);
    EXPECT_EQ(model.message(), std::nullopt);
    model.dismiss(b);
    EXPECT_EQ(model.toast(), std::nullopt);
    EXPECT_EQ(model.message(), std::nullopt);
}

TEST_F(AppActionsTest, SettingAnAppStatus)
{
    const VellAlert open = newApp("com.x", "X");
    // One record is reused for every later call, so setAppStatus must act on the key rather than
    // on the status the record holds.
    const AppRecord app = *store->app("com.x");
    model.setAppStatus(app, AppStatus::allowed);
    EXPECT_EQ(message(), "X is allowed. You won't be alerted about it again.");
    EXPECT_EQ(appWideAllows("com.x"), 1);
    EXPECT_EQ(statusOf(open.id), AlertStatus::allowed);
    EXPECT_EQ(store->alerts(5000).size(), 1); // no alert row was added

    model.setMessage(std::nullopt);
    // Only the change to allowed posts a message and adds a rule, and the other statuses leave
    // that rule in place.
    for (const AppStatus s : {AppStatus::suspicious, AppStatus::learned, AppStatus::new_}) {
        model.setAppStatus(app, s);
        EXPECT_EQ(store->app("com.x")->status, s);
    }
    EXPECT_EQ(model.message(), std::nullopt);
    EXPECT_EQ(appWideAllows("com.x"), 1);
}

TEST_F(AppActionsTest, SavingARule)
{
    Rule bad;
    // 70000 is above the highest port, 65535, so the save must fail.
    bad.port = 70000;
    model.newRule(bad);
    model.setMessage(QString("before"));
    QSignalSpy editor(&model, &AppModel::editingRuleChanged);
    // A failed save keeps the editor open on the same rule, leaves the earlier message and emits
    // no editingRuleChanged.
    EXPECT_EQ(model.save(bad), QString("A port must be a number from 1 to 65535."));
    EXPECT_EQ(model.editingRule(), bad);
    EXPECT_EQ(message(), "before");
    EXPECT_EQ(editor.count(), 0);

    Rule good;
    good.action = RuleAction::block;
    // The surrounding spaces, capitals and trailing dot are all gone in the saved message's host.
    good.host = " Example.TEST. ";
    good.port = 22;
    good.proto = "tcp";
    EXPECT_EQ(model.save(good), std::nullopt);
    EXPECT_EQ(model.editingRule(), std::nullopt);
    EXPECT_EQ(message(), "Rule saved: Block: Any app \xE2\x86\x92 example.test port 22 (TCP)");
    ASSERT_EQ(store->rules().size(), 1);
    // save works on its own copy, so the id the store assigned never reaches the caller's rule.
    EXPECT_EQ(good.id, 0); // the caller's rule is left as it was

    const Rule saved = store->rules()[0];
    model.toggle(saved);
    EXPECT_FALSE(store->rules()[0].enabled);
    model.deleteRule(saved);
    EXPECT_EQ(message(), "Rule deleted.");
    EXPECT_TRUE(store->rules().isEmpty());
    // saved still carries the id of the deleted row, so the toggle finds nothing and says so.
    model.toggle(saved); // it no longer exists
    EXPECT_EQ(message(), "That rule no longer exists.");
}

TEST_F(AppActionsTest, WithoutAStoreOnlyTheEditorWorks)
{
    const VellAlert a = newApp("com.x", "X");
    // From here the model sees no store, while this fixture's store pointer stays usable for the
    // checks below.
    VellStore::setShared(nullptr);
    model.setToast(a);
    model.decide(a, true);
    model.dismiss(a);
    model.setAppStatus(*store->app("com.x"), AppStatus::allowed);
    model.toggle(Rule());
    model.deleteRule(Rule());
    EXPECT_EQ(model.save(Rule()), QString("No database."));
    EXPECT_EQ(model.message(), std::nullopt);
    EXPECT_EQ(model.toast(), a);
    EXPECT_EQ(statusOf(a.id), AlertStatus::open);
    model.newRule();
    // A new rule opened without an argument starts as a rule for any app.
    EXPECT_EQ(model.editingRule()->appKey, "*");
}

} // namespace
