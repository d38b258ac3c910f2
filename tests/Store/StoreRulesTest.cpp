/*
 * Checks how VellStore keeps rules: saving tidies a rule and inserts or updates its row, refused
 * saves write nothing, and odd stored values read back with fallbacks. It also checks that
 * decide() adds at most one app-wide allow rule and settles the matching alerts, and that rules
 * files import all or nothing. The fixture builds rules with a fixed creation time and counts
 * app-wide allow rows with SQL, so tests can look at the database as well as the in-memory list.
 * Most tests also read revision() and the rulesChanged signal to pin down which operations count
 * as a change.
 */
#include "StoreFixture.h"

#include "Store/RulesFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

class StoreRulesTest : public StoreTest {
protected:
    // The app name is the key in upper case and the creation time has half a second, so tests can
    // tell whether fractions survive a round trip; an export and import keeps only 1700000000.
    static Rule rule(const QString& appKey, const QString& host, RuleAction action, std::optional<qint64> port = {})
    {
        Rule r;
        r.appKey = appKey;
        r.appName = appKey.toUpper();
        r.host = host;
        r.action = action;
        r.port = port;
        r.created = 1700000000.5;
        return r;
    }
    // Ids in the order rules() gives them, which after a reopen is the stored id order.
    QList<qint64> ruleIds() const
    {
        QList<qint64> ids;
        for (const Rule& r : store->rules())
            ids << r.id;
        return ids;
    }
    // Counts rows shaped like the rule decide() writes: any host, no port, any protocol, allow.
    // The query does not filter on enabled, so disabled rules are counted too.
    qint64 appWideAllows(const QString& key)
    {
        return db().scalarInt("SELECT COUNT(*) FROM rules WHERE app_key = ? AND host = '*' AND port IS NULL "
                              "AND proto = 'any' AND action = 'allow'",
                              {key});
    }
};

TEST_F(StoreRulesTest, SavingInsertsThenUpdatesTheSameRowAndReloads)
{
    QSignalSpy rulesSpy(store.get(), &VellStore::rulesChanged);
    // Padded key, upper-case host and a trailing dot: save() trims the key, lower-cases the host,
    // drops the dot and writes these tidied values back into r.
    Rule r = rule(" com.a ", " Site.TEST. ", RuleAction::block, 443);
    store->save(r);
    // The first rule in an empty table gets id 1, and one save raises the revision once and emits
    // rulesChanged once.
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.appKey, "com.a"); // tidied in place
    EXPECT_EQ(r.host, "site.test");
    ASSERT_EQ(store->rules().size(), 1);
    EXPECT_EQ(store->rules()[0], r);
    EXPECT_EQ(store->revision(), 1);
    EXPECT_EQ(rulesSpy.size(), 1);

    r.note = "changed";
    r.port.reset();
    // An update leaves the created column alone, so the read-back time is still 1700000000.5.
    r.created = 5; // the stored creation time stays
    store->save(r);
    ASSERT_EQ(store->rules().size(), 1);
    EXPECT_EQ(store->rules()[0].note, "changed");
    EXPECT_EQ(store->rules()[0].port, std::nullopt);
    EXPECT_EQ(store->rules()[0].created, 1700000000.5);
    EXPECT_EQ(store->revision(), 2);

    // Stored rules come back in id order after a reopen.
    Rule second = rule("com.b", "*", RuleAction::alert);
    store->save(second);
    // Dropping the store closes the file, and a fresh store on the same path reads the rules back.
    // A new store object starts its revision at 0.
    store.reset();
    store = std::make_unique<VellStore>(dir.filePath("Portmoor.sqlite"));
    EXPECT_EQ(ruleIds(), QList<qint64>({1, 2}));
    EXPECT_EQ(store->revision(), 0);
}

TEST_F(StoreRulesTest, RefusedSavesChangeNothing)
{
    Rule ok = rule("com.a", "*", RuleAction::alert);
    store->save(ok);
    // Once the rule is deleted, saving it under its old id is refused rather than inserting it
    // again.
    store->deleteRule(ok.id);
    const qint64 revision = store->revision();

    EXPECT_EQ(thrown([&] { store->save(ok); }), VellError::invalid("That rule no longer exists."));
    // A blank key with host "*" would be a rule for every app and every host, and save() refuses
    // it. The tidying has already filled in the app name.
    Rule everything = rule("  ", "*", RuleAction::allow);
    EXPECT_EQ(thrown([&] { store->save(everything); }).kind(), VellError::Kind::invalid);
    EXPECT_EQ(everything.appName, "Any app"); // the caller keeps the tidied fields
    // Port 0 is outside 1 to 65535, so save() refuses the rule.
    Rule badPort = rule("com.a", "*", RuleAction::alert, 0);
    EXPECT_EQ(thrown([&] { store->save(badPort); }), VellError::invalid("A port must be a number from 1 to 65535."));
    // None of the three refused saves wrote a row or raised the revision.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rules"), 0);
    EXPECT_TRUE(store->rules().isEmpty());
    EXPECT_EQ(store->revision(), revision);

    store->deleteRule(12345); // no such rule: still a change the screens reload for
    EXPECT_EQ(store->revision(), revision + 1);
}

TEST_F(StoreRulesTest, StoredRulesReadWithFallbacks)
{
    // Action 'Deny' is not a known action and 'then' is not a number, so they read back as alert
    // and 0. Enabled 0 and a NULL port come through as they are.
    db().exec("INSERT INTO rules(id, enabled, app_key, app_name, host, port, proto, action, created) "
              "VALUES (7, 0, 'com.a', 'A', '*', NULL, 'tcp', 'Deny', 'then')");
    store->loadRules();
    ASSERT_EQ(store->rules().size(), 1);
    const Rule& r = store->rules()[0];
    EXPECT_EQ(r.id, 7);
    EXPECT_FALSE(r.enabled);
    EXPECT_EQ(r.port, std::nullopt);
    EXPECT_EQ(r.action, RuleAction::alert);
    EXPECT_EQ(r.created, 0);

    // A failed reload keeps the rules as they were.
    db().exec("ALTER TABLE rules RENAME TO old_rules");
    EXPECT_EQ(thrown([&] { store->loadRules(); }).kind(), VellError::Kind::database);
    EXPECT_EQ(store->rules().size(), 1);
}

TEST_F(StoreRulesTest, AllowingAnAppAddsOneAppWideRuleAndSettlesItsNewAppAlerts)
{
    store->insertApp({"com.a", "A", "", std::nullopt, false}, AppStatus::new_, noon);
    store->insertApp({"com.b", "B", "", std::nullopt, false}, AppStatus::new_, noon);
    const qint64 newApp = store->addAlert(alert(noon, AlertKind::newApp, "com.a"));
    const qint64 dismissed = store->addAlert(alert(noon, AlertKind::newApp, "com.a", AlertStatus::dismissed));
    const qint64 ruleAlert = store->addAlert(alert(noon, AlertKind::rule, "com.a"));
    const qint64 other = store->addAlert(alert(noon, AlertKind::newApp, "com.b"));
    // Reads an alert's status straight from the table, with a placeholder text when the row is
    // gone.
    const auto statusOf = [&](qint64 id) {
        const auto rows = db().query("SELECT status FROM alerts WHERE id = ?", {id});
        return rows.empty() ? QStringLiteral("(no such alert)") : rows.front().str("status");
    };

    // A synthetic alert (id 0): the app and its open new-app alerts only.
    VellAlert synthetic = alert(noon, AlertKind::rule, "com.a");
    synthetic.appName = "A";
    // Allowing sets the app to allowed and marks its open new-app alerts allowed. Dismissed
    // alerts, other kinds and other apps' alerts stay as they are. The new rule takes the alert's
    // app name and a fixed note.
    store->decide(synthetic, true);
    EXPECT_EQ(store->app("com.a")->status, AppStatus::allowed);
    EXPECT_EQ(statusOf(newApp), "allowed");
    EXPECT_EQ(statusOf(dismissed), "dismissed");
    EXPECT_EQ(statusOf(ruleAlert), "open");
    EXPECT_EQ(statusOf(other), "open");
    ASSERT_EQ(store->rules().size(), 1);
    EXPECT_EQ(store->rules()[0].appName, "A");
    EXPECT_EQ(store->rules()[0].note, "Allowed from an alert");
    EXPECT_EQ(store->rules()[0].action, RuleAction::allow);
    EXPECT_EQ(store->revision(), 1);

    // Allowing again from a real alert: no second rule, that alert settles.
    VellAlert fromRule = alert(noon, AlertKind::rule, "com.a");
    fromRule.id = ruleAlert;
    // Since an app-wide allow rule exists already, no second one is added; the alert with this id
    // is still marked allowed.
    store->decide(fromRule, true);
    EXPECT_EQ(appWideAllows("com.a"), 1);
    EXPECT_EQ(statusOf(ruleAlert), "allowed");

    // A disabled app-wide allow rule counts too, and stays disabled.
    Rule disabled = rule("com.b", "*", RuleAction::allow);
    disabled.enabled = false;
    store->save(disabled);
    // The disabled app-wide allow rule for com.b is enough to stop a new one, and decide() does
    // not enable it.
    store->decide(alert(noon, AlertKind::newApp, "com.b"), true);
    EXPECT_EQ(appWideAllows("com.b"), 1);
    ASSERT_FALSE(store->rules().isEmpty());
    EXPECT_FALSE(store->rules().last().enabled);
}

TEST_F(StoreRulesTest, MarkingSuspiciousAddsNoRule)
{
    store->insertApp({"com.a", "A", "", std::nullopt, false}, AppStatus::allowed, noon);
    store->addAlert(alert(noon, AlertKind::newApp, "com.a"));
    store->addAlert(alert(noon, AlertKind::newApp, "com.a", AlertStatus::dismissed));
    VellAlert fromRule = alert(noon, AlertKind::rule, "com.a", AlertStatus::dismissed);
    fromRule.id = store->addAlert(fromRule);
    // Marking suspicious sets the app to suspicious and the open new-app alert to suspicious. The
    // alert decided on is marked too, though it was dismissed; the other dismissed one stays.
    store->decide(fromRule, false);
    EXPECT_EQ(store->app("com.a")->status, AppStatus::suspicious);
    QStringList statuses;
    for (const VellAlert& a : store->alerts())
        statuses << AlertStatuses::text(a.status);
    // Newest (largest id) first: the rule alert, the dismissed one, the open one.
    EXPECT_EQ(statuses, QStringList({"suspicious", "dismissed", "suspicious"}));
    EXPECT_TRUE(store->rules().isEmpty());
}

TEST_F(StoreRulesTest, AlertsWithoutARealAppAddNoAppWideRule)
{
    for (const QString& key : {QStringLiteral("*"), QString()}) {
        // A key of "*" or an empty key names no real app, so no rule is written. Each decide still
        // raises the revision by one, which gives 2.
        store->decide(alert(noon, AlertKind::info, key), true);
        EXPECT_EQ(count("SELECT COUNT(*) FROM rules"), 0) << key.toStdString();
    }
    EXPECT_EQ(store->revision(), 2);
}

TEST_F(StoreRulesTest, AFailedDecisionRollsBackEverything)
{
    store->insertApp({"com.a", "A", "", std::nullopt, false}, AppStatus::new_, noon);
    // With the alerts table gone the decision throws partway. The app's status, the rules and the
    // revision all stay as they were, so the whole decision runs as one unit.
    db().exec("DROP TABLE alerts");
    EXPECT_EQ(thrown([&] { store->decide(alert(noon, AlertKind::newApp, "com.a"), true); }),
              VellError::database("no such table: alerts"));
    EXPECT_EQ(store->app("com.a")->status, AppStatus::new_);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rules"), 0);
    EXPECT_EQ(store->revision(), 0);
}

TEST_F(StoreRulesTest, ExportedRulesImportUnderNewIdsAllOrNothing)
{
    Rule a = rule("com.a", "*.site.test", RuleAction::block, 22);
    Rule b = rule("*", "203.0.113.0/24", RuleAction::alert);
    b.enabled = false;
    Rule c = rule("com.c", "*", RuleAction::allow);
    for (Rule* r : {&a, &b, &c})
        store->save(*r);
    // The file holds the three rules in id order, with b disabled and a using a wildcard host and
    // port 22.
    const QByteArray file = RulesFile::encode(store->rules());

    // Into a store that has a rule already: new ids after it, in file order.
    QTemporaryDir otherDir;
    VellStore other(otherDir.filePath("other.sqlite"));
    Rule existing = rule("com.z", "*", RuleAction::alert);
    other.save(existing);
    // The import returns the number of rules taken in. They get new ids after the existing rule
    // (2, 3, 4), keep file order and are otherwise equal to the originals, apart from the created
    // time.
    EXPECT_EQ(other.importRules(file), 3);
    ASSERT_EQ(other.rules().size(), 4);
    for (int i = 0; i < 3; ++i) {
        Rule expected = store->rules()[i];
        expected.id = i + 2;
        expected.created = 1700000000; // the file keeps whole seconds
        EXPECT_EQ(other.rules()[i + 1], expected) << i;
    }
    // One save and one import raise the revision by one each, giving 2.
    EXPECT_EQ(other.revision(), 2);

    // Importing twice stores the rules twice; an empty list imports nothing
    // and still counts as a change.
    EXPECT_EQ(other.importRules(file), 3);
    EXPECT_EQ(other.rules().size(), 7);
    EXPECT_EQ(other.importRules(RulesFile::encode(QList<Rule>())), 0);
    EXPECT_EQ(other.revision(), 4);

    // One refused rule refuses the file: nothing is written.
    const QList<Rule> withBadPort{rule("com.a", "*", RuleAction::alert), rule("com.b", "*", RuleAction::alert, 0)};
    // Errors name the refused rule by its place in the file, counted from 1, ahead of the save
    // error text.
    EXPECT_EQ(thrown([&] { other.importRules(RulesFile::encode(withBadPort)); }),
              VellError::invalid("Rule 2 in the file: A port must be a number from 1 to 65535."));
    // A JSON object without the expected contents is not taken for a rules file.
    EXPECT_EQ(thrown([&] { other.importRules("{}"); }), VellError::invalid("This is not a CRVN Portmoor rules file."));
    // The refused imports wrote no row and left the revision at 4.
    EXPECT_EQ(other.rules().size(), 7);
    EXPECT_EQ(other.db().scalarInt("SELECT COUNT(*) FROM rules"), 7);
    EXPECT_EQ(other.revision(), 4);
}

// The store keeps a text only up to its first NUL: taken in, a file's
// "/usr/bin/curl\u0000-not" would become a Block rule for curl itself.
TEST_F(StoreRulesTest, ImportRefusesARuleTextHoldingANul)
{
    Rule kept = rule("com.z", "*", RuleAction::alert);
    store->save(kept);
    const QByteArray file = RulesFile::encode(QList<Rule>{rule("com.a", "*", RuleAction::alert),
                                                          rule("/usr/bin/curl", "site.test", RuleAction::block)});
    // Each pass puts a NUL in one field of the second rule and expects the whole file to be
    // refused with the field's name quoted. Numeric fields such as created are turned into a text
    // holding the NUL as well.
    for (const char* field : {"appKey", "appName", "host", "proto", "action", "note", "created"}) {
        QJsonObject doc = QJsonDocument::fromJson(file).object();
        QJsonArray rules = doc.value("rules").toArray();
        QJsonObject second = rules.at(1).toObject();
        second.insert(field, second.value(field).toString() + QChar(0) + "-not");
        rules.replace(1, second);
        doc.insert("rules", rules);
        const QByteArray data = QJsonDocument(doc).toJson();
        // Makes sure the JSON writer kept the NUL as an escape, so the reader really meets it.
        ASSERT_TRUE(data.contains("\\u0000")) << field;
        EXPECT_EQ(thrown([&] { store->importRules(data); }),
                  VellError::invalid(QStringLiteral("Rule 2 in the file: The \u201c%1\u201d field holds a NUL "
                                                    "character.")
                                         .arg(field)))
            << field;
    }
    // Only the rule saved before is there, and the revision is still 1 from that one save.
    EXPECT_EQ(store->rules(), QList<Rule>{kept});
    EXPECT_EQ(count("SELECT COUNT(*) FROM rules"), 1);
    EXPECT_EQ(store->revision(), 1);
}

// A refused text is quoted by its start only, whether the rule was typed in
// the editor or read from a file: a 100 KB host or key gives a sentence.
TEST_F(StoreRulesTest, ARefusedLongTextIsQuotedByItsStart)
{
    const QString host = QString(100 * 1024, u'x') + ".test";
    // The message quotes only the first 80 characters of the host, then an ellipsis.
    const QString refused = u'\u201c' + QString(80, u'x') +
                            QStringLiteral("\u2026\u201d is not a host name, address or range. Examples: "
                                           "site.test, *.site.test, 192.0.2.10, 203.0.113.0/24.");
    Rule typed = rule("com.a", host, RuleAction::alert);
    EXPECT_EQ(thrown([&] { store->save(typed); }), VellError::invalid(refused));
    const QByteArray file = RulesFile::encode(QList<Rule>{rule("com.a", host, RuleAction::alert)});
    // The import gives the same message as the editor's save, with the rule's place in front.
    EXPECT_EQ(thrown([&] { store->importRules(file); }), VellError::invalid("Rule 1 in the file: " + refused));

    QJsonObject doc = QJsonDocument::fromJson(RulesFile::encode(QList<Rule>{rule("com.a", "*", RuleAction::alert)}))
                          .object();
    QJsonArray rules = doc.value("rules").toArray();
    QJsonObject first = rules.at(0).toObject();
    // An extra field with a 100 K name and a NUL in its value is refused too. Its name is also cut
    // to 80 characters in the message.
    first.insert(QString(100 * 1024, u'k'), QString("x") + QChar(0));
    rules.replace(0, first);
    doc.insert("rules", rules);
    EXPECT_EQ(thrown([&] { store->importRules(QJsonDocument(doc).toJson()); }),
              VellError::invalid(QStringLiteral("Rule 1 in the file: The \u201c") + QString(80, u'k') +
                                 QStringLiteral("\u2026\u201d field holds a NUL character.")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM rules"), 0);
}

TEST_F(StoreRulesTest, AFailingImportRollsBackItsRows)
{
    // A trigger makes the third insert fail inside the import's transaction.
    db().exec("CREATE TRIGGER no_third BEFORE INSERT ON rules WHEN (SELECT COUNT(*) FROM rules) >= 2 "
              "BEGIN SELECT RAISE(ABORT, 'full'); END");
    const QList<Rule> three{rule("com.a", "*", RuleAction::alert), rule("com.b", "*", RuleAction::alert),
                            rule("com.c", "*", RuleAction::alert)};
    EXPECT_EQ(thrown([&] { store->importRules(RulesFile::encode(three)); }), VellError::database("full"));
    // The error undoes the two rows written before it, and the revision does not rise.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rules"), 0);
    EXPECT_EQ(store->revision(), 0);
}

} // namespace

TEST_F(StoreRulesTest, SavingOneOfManyRulesReadsBackThatRuleAsAReloadWould)
{
    QList<Rule> saved;
    for (int i = 0; i < 5; ++i) {
        Rule r = rule(QStringLiteral("com.app%1").arg(i), QStringLiteral("host%1.test").arg(i), RuleAction::alert);
        store->save(r);
        saved << r;
    }
    // The spy starts after the five saves, so it counts only the update below.
    QSignalSpy rulesSpy(store.get(), &VellStore::rulesChanged);
    Rule middle = saved[2];
    middle.enabled = false;
    middle.host = " Other.TEST ";
    middle.created = 5; // not written: the stored time stays
    // The update changes only entry 2 of the kept list: the host is tidied and the stored creation
    // time stays.
    store->save(middle);
    EXPECT_EQ(rulesSpy.size(), 1);
    const QList<Rule> inPlace = store->rules();
    EXPECT_FALSE(inPlace[2].enabled);
    EXPECT_EQ(inPlace[2].host, "other.test");
    EXPECT_EQ(inPlace[2].created, 1700000000.5);
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(inPlace[i], saved[i]) << i;
    // A full reload gives the same list, so the in-place update matches what the table holds.
    store->loadRules();
    EXPECT_EQ(store->rules(), inPlace);
}
