/*
 * Tests the rules screen, laid out off screen against the fixture's store. They cover the delete
 * question answered through the model, the enabled switch including a save that is refused, how
 * the table follows store changes, import and export through stubbed file panels, the rule tester,
 * and a long list where only some rows exist. Each step changes the store or clicks a widget, then
 * flushes the refresh scheduler before checking. Buttons and labels are found by their exact
 * visible text, so retitling one makes childOf return null.
 */
#include "RulesFixture.h"

#include "Kit/ChromeButton.h"
#include "Kit/Panel.h"
#include "Look/ChromeToggle.h"
#include "Look/PendingBlockLabel.h"
#include "Screens/RuleTester.h"
#include "Store/SQLiteDB.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The rules screen laid out off screen at the window's screen width.
std::unique_ptr<RulesView> shownView(AppModel& model, VellStore& store)
{
    auto view = std::make_unique<RulesView>(model, store);
    // Shown but never put on screen, so the layout and visibility checks work without a display
    // window.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(1160, 900);
    view->show();
    // Flushed here so the first rows exist by the time the caller looks for them.
    RefreshScheduler::flushAll();
    return view;
}

template <class W>
W* childOf(QWidget* parent, const QString& text)
{
    // Searches all descendants, not just direct children, and returns the first whose text matches
    // exactly. It returns nullptr when none does.
    for (W* w : parent->findChildren<W*>())
        if (w->text() == text)
            return w;
    return nullptr;
}

void clickSwitch(QWidget* row)
{
    auto* toggle = row->findChild<ChromeToggle*>();
    // ASSERT_TRUE inside a void helper only leaves this helper; the calling test carries on.
    ASSERT_TRUE(toggle);
    // The click lands at the centre of the toggle's switchRect rather than at the widget's centre.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->switchRect().center().toPoint());
}

// A rule's fields as the user sees and writes them, without id and time.
QString shape(const Rule& r)
{
    // Example for the switched-off Game rule: its summary followed by "|com.example.Game||off". Id
    // and creation time are left out because imported rules get new ones.
    return r.summary() + u'|' + r.appKey + u'|' + r.note + (r.enabled ? QStringLiteral("|on") : QStringLiteral("|off"));
}

} // namespace

TEST_F(RulesTest, DeleteAsksAndOnlyDeleteDeletes)
{
    const QList<Rule> rules = fiveRules();
    auto view = shownView(model, *store);
    QList<AppModel::Confirmation> asked;
    bool answer = false;
    // Records every question and returns whatever answer holds when asked, so the first click is
    // answered No and the second Yes.
    AppModel::confirm = [&](const AppModel::Confirmation& q) {
        asked.append(q);
        return answer;
    };

    // Cancel (or closing the question any other way) keeps the rule.
    QWidget* row = view->rowFor(rules[3].id);
    ASSERT_TRUE(row);
    childOf<CVChromeButton>(row, "Delete")->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message, "Delete this rule?");
    EXPECT_EQ(asked[0].informative, "Allow: Mail \u2192 imap.example.com port 993 (TCP)");
    EXPECT_EQ(asked[0].confirmTitle, "Delete");
    EXPECT_EQ(asked[0].cancelTitle, "Cancel");
    RefreshScheduler::flushAll();
    EXPECT_EQ(store->rules(), rules);
    EXPECT_EQ(model.message(), std::nullopt);
    // The same row object means Cancel did not rebuild the row either.
    EXPECT_EQ(view->rowFor(rules[3].id), row);

    answer = true;
    childOf<CVChromeButton>(row, "Delete")->click();
    RefreshScheduler::flushAll();
    // The other four rules keep their order.
    EXPECT_EQ(store->rules(), (QList<Rule>{rules[0], rules[1], rules[2], rules[4]}));
    EXPECT_EQ(model.message(), "Rule deleted.");
    EXPECT_FALSE(view->rowFor(rules[3].id));
}

TEST_F(RulesTest, SwitchShowsTheStoredStateAlsoWhenTheChangeFails)
{
    const QList<Rule> rules = fiveRules();
    // An old database may hold a rule that is no longer allowed: switching
    // it saves it again, and saving refuses it.
    store->db().exec(QStringLiteral("INSERT INTO rules(enabled, app_key, app_name, host, port, proto, action, note, "
                                    "created) VALUES (1, '*', 'Any app', '*', NULL, 'any', 'allow', '', 0)"));
    // Re-read so the inserted rule appears in store->rules(), last, since it has the highest id.
    store->loadRules();
    ASSERT_FALSE(store->rules().isEmpty());
    const Rule old = store->rules().last();
    auto view = shownView(model, *store);

    // Switching the enabled block rule off leaves only a switched-off one:
    // the note goes; switching that one on stores it and the note is back.
    EXPECT_TRUE(view->notePanel()->isVisibleTo(view.get()));
    clickSwitch(view->rowFor(rules[0].id));
    RefreshScheduler::flushAll();
    EXPECT_FALSE(store->rules()[0].enabled);
    EXPECT_FALSE(view->rowFor(rules[0].id)->findChild<ChromeToggle*>()->isOn());
    EXPECT_FALSE(view->notePanel()->isVisibleTo(view.get()));
    // Kept so the next check can show that switching rules[1] did not rebuild this row.
    QWidget* untouched = view->rowFor(rules[2].id);
    clickSwitch(view->rowFor(rules[1].id));
    RefreshScheduler::flushAll();
    EXPECT_TRUE(store->rules()[1].enabled);
    EXPECT_TRUE(view->rowFor(rules[1].id)->findChild<ChromeToggle*>()->isOn());
    EXPECT_TRUE(view->notePanel()->isVisibleTo(view.get()));
    // Only the changed row is made again.
    EXPECT_EQ(view->rowFor(rules[2].id), untouched);

    // Switching the old rule tries to save it again and is refused. The message explains why, the
    // stored rule is unchanged, and the toggle shows the stored On state rather than the clicked
    // Off state.
    clickSwitch(view->rowFor(old.id));
    RefreshScheduler::flushAll();
    EXPECT_EQ(model.message(),
              "A rule that allows every app to connect anywhere would hide all new-app alerts. Pick an "
              "app or a destination.");
    ASSERT_FALSE(store->rules().isEmpty());
    EXPECT_EQ(store->rules().last(), old);
    EXPECT_TRUE(view->rowFor(old.id)->findChild<ChromeToggle*>()->isOn());
}

TEST_F(RulesTest, TableFollowsTheStore)
{
    auto view = shownView(model, *store);
    EXPECT_TRUE(view->emptyText()->isVisibleTo(view.get()));
    EXPECT_EQ(view->emptyText()->text(), RulesView::emptyMessage);
    EXPECT_FALSE(view->notePanel()->isVisibleTo(view.get()));

    const QList<Rule> rules = fiveRules();
    RefreshScheduler::flushAll();
    EXPECT_FALSE(view->emptyText()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->notePanel()->isVisibleTo(view.get()));
    // Rows in id order: a new rule comes last.
    const Rule added = saved(rule(RuleAction::alert, "new.example.com"));
    RefreshScheduler::flushAll();
    // Each rule's row top in view coordinates, in store order. Sorted tops mean the rows follow id
    // order, and six rows are the five rules plus added.
    QList<int> tops;
    for (const Rule& r : store->rules())
        tops.append(view->rowFor(r.id)->mapTo(view.get(), QPoint()).y());
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    EXPECT_EQ(tops.size(), 6);

    // Texts from outside stay plain text.
    Rule marked = rule(RuleAction::alert, "*", "com.example.<b>x</b>", "<b>Bold</b> & <i>co</i>");
    // App key, app name and note all hold markup. The note's label is found by its raw text and
    // must use PlainText format, so no tags are interpreted.
    marked.note = QStringLiteral("<a href=\"x\">link</a>");
    marked = saved(marked);
    RefreshScheduler::flushAll();
    auto* note = childOf<QLabel>(view->rowFor(marked.id), marked.note);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->textFormat(), Qt::PlainText);

    // Edit… and New Rule… open the editor on that rule and on a new one.
    childOf<CVChromeButton>(view->rowFor(added.id), "Edit\u2026")->click();
    EXPECT_EQ(model.editingRule(), added);
    childOf<CVChromeButton>(view.get(), "New Rule\u2026")->click();
    ASSERT_TRUE(model.editingRule());
    // A new rule is unsaved: id 0, with the summary of a default Rule.
    EXPECT_EQ(model.editingRule()->id, 0);
    EXPECT_EQ(model.editingRule()->summary(), Rule().summary());
}

TEST_F(RulesTest, ImportOfABadFileChangesNothingAndExportRoundTrips)
{
    const QList<Rule> rules = fiveRules();
    auto view = shownView(model, *store);
    QString openPath;
    // Returns whatever openPath holds at the moment of the click, so the same stub serves both
    // imports below.
    FilePanels::panels.open = [&](const QList<FilePanels::FileType>&, const QString&) {
        return std::optional<QString>(openPath);
    };
    FilePanels::panels.save = [&](const QString& name, const QList<FilePanels::FileType>&) {
        EXPECT_EQ(name, "Portmoor rules.pmrules");
        // Checks the suggested file name and writes into the fixture's temporary folder.
        return std::optional<QString>(dir.filePath(name));
    };

    openPath = dir.filePath("bad.pmrules");
    QFile bad(openPath);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Valid JSON whose format field is wrong; the import must reject it and leave all five rules
    // in place.
    bad.write(R"({"format": "something else", "version": 1, "rules": []})");
    bad.close();
    childOf<CVChromeButton>(view.get(), "Import Rules\u2026")->click();
    EXPECT_EQ(model.message(), "Nothing was imported: This is not a CRVN Portmoor rules file.");
    EXPECT_EQ(store->rules(), rules);

    childOf<CVChromeButton>(view.get(), "Export Rules\u2026")->click();
    EXPECT_EQ(model.message(), "Saved 5 rules.");
    // The store is emptied so that the import below is the only source of rules.
    for (const Rule& r : rules)
        store->deleteRule(r.id);
    openPath = dir.filePath("Portmoor rules.pmrules");
    childOf<CVChromeButton>(view.get(), "Import Rules\u2026")->click();
    EXPECT_EQ(model.message(), "Imported 5 rules.");
    RefreshScheduler::flushAll();
    QStringList before, after;
    for (const Rule& r : rules)
        before << shape(r);
    for (const Rule& r : store->rules()) {
        after << shape(r);
        EXPECT_TRUE(view->rowFor(r.id));
    }
    // Compared in order, so the import keeps the exported order as well as each rule's fields.
    EXPECT_EQ(after, before);
}

TEST_F(RulesTest, TesterFollowsTypingAndRulesAndKeepsItsChoice)
{
    addApps({"Mail", "Game"});
    auto view = shownView(model, *store);
    RuleTester* tester = view->tester();
    QComboBox* picker = tester->appPicker();
    // Any app plus the two apps. addApps gives Game a later time than Mail, so Game is listed
    // first and Mail is at index 2.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), "Any app");
    EXPECT_EQ(picker->itemText(1), "Game"); // most recently seen first
    EXPECT_EQ(tester->testApp(), "*");
    EXPECT_FALSE(tester->resultLabel()->isVisibleTo(view.get()));

    QTest::keyClicks(tester->hostField(), "mail.example.net");
    RefreshScheduler::flushAll();
    EXPECT_TRUE(tester->resultLabel()->isVisibleTo(view.get()));
    EXPECT_EQ(tester->resultLabel()->text(), RuleTesting::noMatchText);

    // Picking Mail, then a rule for Mail: the rule decides.
    picker->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
    // emitted by hand as a pick would.
    Q_EMIT picker->activated(2);
    EXPECT_EQ(tester->testApp(), "com.example.Mail");
    saved(rule(RuleAction::block, "mail.example.net", "com.example.Mail", "Mail"));
    RefreshScheduler::flushAll();
    EXPECT_EQ(tester->resultLabel()->text(), "Decided by: Block: Mail \u2192 mail.example.net");
    // The pending label appears alongside a block decision.
    EXPECT_TRUE(tester->pendingLabel()->isVisibleTo(view.get()));

    // A new app refills the picker; the choice and the focus stay.
    QApplication::setActiveWindow(view.get());
    // The view is made the active window first, since focus can't be held in an inactive one.
    picker->setFocus();
    ASSERT_TRUE(picker->hasFocus());
    addApps({"Helper"});
    store->changed();
    RefreshScheduler::flushAll();
    // Refilled with Helper added: Any app plus three apps.
    EXPECT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->currentData().toString(), "com.example.Mail");
    EXPECT_EQ(tester->testApp(), "com.example.Mail");
    EXPECT_TRUE(picker->hasFocus());

    // Emptying the destination takes the result away.
    tester->hostField()->clear();
    // Once the host is empty, both the result and the pending note are hidden.
    RefreshScheduler::flushAll();
    EXPECT_FALSE(tester->resultLabel()->isVisibleTo(view.get()));
    EXPECT_FALSE(tester->pendingLabel()->isVisibleTo(view.get()));
}

TEST_F(RulesTest, SwitchFlippedInALongListKeepsThePlaceTheOtherRowsAndTheFocus)
{
    // Rules of several heights: block rules carry the notice, some a note
    // that wraps.
    const QString note = QStringLiteral("A note long enough to wrap onto another line at the table's width, as "
                                        "notes written by hand often are. ")
                             .repeated(2);
    // Eighty rules in one transaction. Every fifth is a block rule (16 of them) and every fourth
    // has the two-line note (20), so i = 0, 20, 40 and 60 have both.
    store->db().transaction([&] {
        for (int i = 0; i < 80; ++i) {
            Rule r = rule(i % 5 == 0 ? RuleAction::block : RuleAction::alert,
                          QStringLiteral("host%1.example.com").arg(i));
            r.note = i % 4 == 0 ? note : QString();
            store->save(r);
        }
    });
    auto view = shownView(model, *store);
    QScrollBar* bar = view->findChild<QScrollArea*>()->verticalScrollBar();
    // Events are processed so the scroll area's range is known before scrolling to the middle.
    QCoreApplication::processEvents();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const int place = bar->value();

    // The rows that exist, by rule id; they are fewer than the rules.
    const auto existing = [&] {
        // Maps rule id to row widget, only for rules that currently have a row.
        QMap<qint64, QWidget*> out;
        for (const Rule& r : store->rules())
            if (QWidget* row = view->rowFor(r.id))
                out.insert(r.id, row);
        return out;
    };
    const QMap<qint64, QWidget*> before = existing();
    ASSERT_GT(before.size(), 2);
    // Fewer than 40 rows for 80 rules, so rows are only built near the visible part of the list.
    EXPECT_LT(before.size(), 40);
    QWidget* viewport = view->findChild<QScrollArea*>()->viewport();
    QList<qint64> inView;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Only rows lying wholly inside the viewport count as in view.
        if (viewport->rect().contains(QRect(it.value()->mapTo(viewport, QPoint()), it.value()->size())))
            inView << it.key();
    }
    ASSERT_GE(inView.size(), 2);
    const QList<Rule> rulesBefore = store->rules();

    // The keyboard is on one row's Edit…; another row's rule is switched
    // (from the menu bar or another window: a click would take the focus).
    QWidget* focused = childOf<CVChromeButton>(before[inView[0]], "Edit\u2026");
    // Focus goes to the first visible row's Edit button, and the rule switched is the second
    // visible row's, through the model as a menu would.
    ASSERT_TRUE(focused);
    QApplication::setActiveWindow(view.get());
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());
    const qint64 flipped = inView[1];
    model.toggle(*std::find_if(rulesBefore.begin(), rulesBefore.end(), [&](const Rule& r) { return r.id == flipped; }));
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();

    // The scroll place, the set of row widgets and the focus all survive the change.
    EXPECT_EQ(bar->value(), place);
    EXPECT_EQ(existing(), before);
    EXPECT_TRUE(focused->hasFocus());
    const QList<Rule> rulesAfter = store->rules();
    ASSERT_EQ(rulesAfter.size(), rulesBefore.size());
    // Index by index, so order is unchanged too; only the flipped rule differs, and its original
    // row widget shows the new state.
    for (qsizetype i = 0; i < rulesAfter.size(); ++i) {
        if (rulesAfter[i].id == flipped) {
            EXPECT_NE(rulesAfter[i].enabled, rulesBefore[i].enabled);
            EXPECT_EQ(before[flipped]->findChild<ChromeToggle*>()->isOn(), rulesAfter[i].enabled);
        } else {
            EXPECT_EQ(rulesAfter[i], rulesBefore[i]);
        }
    }
    // Every row that exists shows its own rule's switch, as tall as its
    // lines need at this width.
    for (const Rule& r : rulesAfter) {
        if (QWidget* row = view->rowFor(r.id)) {
            EXPECT_EQ(row->findChild<ChromeToggle*>()->isOn(), r.enabled) << r.id;
            // Row height equals heightForWidth, so rows with wrapped notes are as tall as their
            // lines need at this width.
            EXPECT_EQ(row->height(), row->heightForWidth(row->width())) << r.id;
        }
    }
}
