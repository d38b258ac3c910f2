/*
 * Drives RuleEditor against the RulesTest fixture's model and store. It covers the fields a new or
 * stored rule opens with, and what port texts do through Save: stored, or refused with a message.
 * It also covers the refusal of an allow-everything rule, Return and Escape in the main window's
 * sheet, the app picker and the Choose App panel, and the explanation under each action. Each
 * editor test calls model.newRule before building the editor, so the model is editing when save()
 * runs. A save that succeeds stores the rule, ends the editing and sets a "Rule saved" message. A
 * refusal keeps the editing, the typed text and the shown error.
 */
#include "RulesFixture.h"

#include "Capture/AppResolver.h"
#include "Look/ChromeSegments.h"
#include "Look/PendingBlockLabel.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// preCheck is expected for text the field rejects before any range test. range is expected for
// text that parses as a 64-bit number but lies outside 1 to 65535.
const QString preCheck = RulePort::fieldMessage;
const QString range = QStringLiteral("A port must be a number from 1 to 65535.");

// Each entry becomes "label=key", so one comparison checks both the shown text and the key behind
// it.
QStringList pickerEntries(const RuleEditor& editor)
{
    QStringList list;
    for (int i = 0; i < editor.appPicker()->count(); ++i)
        list << editor.appPicker()->itemText(i) + u'=' + editor.appPicker()->itemData(i).toString();
    return list;
}

} // namespace

// A default Rule opens as a new rule with an empty port field and 443 only as a hint. A rule
// passed through the fixture's saved() opens as an edit, with its fields filled and rule() equal
// to it.
TEST_F(RulesTest, EditorOpensOnTheRule)
{
    const RuleEditor fresh(Rule(), model);
    EXPECT_EQ(fresh.title(), "New Rule");
    EXPECT_EQ(fresh.portField()->text(), "");
    EXPECT_EQ(fresh.portField()->placeholderText(), "443");
    EXPECT_FALSE(fresh.errorLabel()->isVisibleTo(&fresh));

    Rule stored = rule(RuleAction::block, "ssh.example.com");
    stored.port = 22;
    stored.note = QStringLiteral("Old box");
    stored = saved(stored);
    const RuleEditor edit(stored, model);
    EXPECT_EQ(edit.title(), "Edit Rule");
    EXPECT_EQ(edit.portField()->text(), "22");
    EXPECT_EQ(edit.hostField()->text(), "ssh.example.com");
    EXPECT_EQ(edit.noteField()->text(), "Old box");
    EXPECT_EQ(edit.rule(), stored);
}

// What the port field holds when Save Rule is pressed, and what happens.
TEST_F(RulesTest, PortTextsThroughSave)
{
    // An empty port: a blank field means a rule for any port, and it is also what a refused text
    // leaves in the editor's rule.
    const std::optional<qint64> any;
    // Worked cases: "  443\t" is trimmed to 443 and saved, but a trailing "\n" is refused, so a
    // line break is not treated as a blank. "4294967739" (2^32 + 443) parses as 64 bits and fails
    // the range check, and the rule keeps that value rather than 443. "18446744073709552059"
    // overflows 64 bits and fails the pre-check, leaving the port empty.
    const struct {
        const char* what;
        QString text;
        std::optional<QString> error; // none: saved
        std::optional<qint64> port;   // saved, or in the editor's rule after a refusal
    } cases[] = {
        {"digits", "443", {}, 443},
        {"blanks and tabs around", "  443\t", {}, 443},
        {"plus sign", "+443", {}, 443},
        {"highest port", "65535", {}, 65535},
        {"empty", "", {}, any},
        {"only blanks", " \t ", {}, any},
        {"blank between digits", "4 43", preCheck, any},
        {"letter after digits", "443a", preCheck, any},
        {"hexadecimal", "0x1bb", preCheck, any},
        {"lone plus", "+", preCheck, any},
        {"lone minus", "-", preCheck, any},
        {"two signs", "+-443", preCheck, any},
        {"full-width digits", "\uFF14\uFF14\uFF13", preCheck, any},
        {"line break is no blank", "443\n", preCheck, any},
        {"beyond 64 bits", "9223372036854775808", preCheck, any},
        {"2^64 + 443 never wraps to 443", "18446744073709552059", preCheck, any},
        {"2^32 + 443 stays itself", "4294967739", range, 4294967739LL},
        {"zero", "0", range, 0},
        {"negative", "-5", range, -5},
        {"above the ports", "65536", range, 65536},
        {"lowest 64-bit number", "-9223372036854775808", range, std::numeric_limits<qint64>::min()},
    };
    // Each case starts from an empty store and no message, so the rule count and message checks
    // see only this case's save.
    for (const auto& c : cases) {
        for (const Rule& r : store->rules())
            store->deleteRule(r.id);
        model.setMessage(std::nullopt);
        const Rule start = rule(RuleAction::block, "example.com");
        // Opening the edit in the model first is what lets editingRule() show whether save() ended
        // it.
        model.newRule(start);
        RuleEditor editor(start, model);
        editor.portField()->setText(c.text);
        editor.save();
        EXPECT_EQ(editor.error(), c.error) << c.what;
        EXPECT_EQ(editor.rule().port, c.port) << c.what;
        // A refused save leaves the model editing, keeps the text as typed, shows the error and
        // stores nothing.
        if (c.error) {
            // The sheet stays with the typed text; nothing is stored.
            EXPECT_TRUE(model.editingRule()) << c.what;
            EXPECT_EQ(editor.portField()->text(), c.text) << c.what;
            EXPECT_TRUE(editor.errorLabel()->isVisibleTo(&editor)) << c.what;
            EXPECT_EQ(editor.errorLabel()->text(), *c.error) << c.what;
            EXPECT_TRUE(store->rules().isEmpty()) << c.what;
        } else {
            // A successful save ends editing and stores exactly one rule with the parsed port. The
            // message quotes that stored rule's summary.
            EXPECT_FALSE(model.editingRule()) << c.what;
            ASSERT_EQ(store->rules().size(), 1) << c.what;
            EXPECT_EQ(store->rules()[0].port, c.port) << c.what;
            EXPECT_EQ(model.message(), "Rule saved: " + store->rules()[0].summary()) << c.what;
        }
    }
}

// An allow rule for every app and every destination is refused whatever its
// port; the editor shows why and keeps the rule.
TEST_F(RulesTest, AllowEverythingIsRefusedWhateverThePort)
{
    // The same default rule with action allow is tried with a blank port and with 443; a port does
    // not narrow it enough to be accepted.
    for (const QString& port : {QString(), QStringLiteral("443")}) {
        Rule everything;
        everything.action = RuleAction::allow;
        model.newRule(everything);
        RuleEditor editor(everything, model);
        editor.portField()->setText(port);
        editor.save();
        EXPECT_EQ(editor.error(), "A rule that allows every app to connect anywhere would hide all new-app alerts. "
                                  "Pick an app or a destination.");
        EXPECT_TRUE(model.editingRule());
        EXPECT_TRUE(store->rules().isEmpty());
    }
}

// Return saves and closes the sheet; Escape closes it and saves nothing.
TEST_F(RulesTest, ReturnSavesAndEscapeCancelsInTheSheet)
{
    // This test uses the shared model, because MainWindow opens its sheet from it. After each
    // model change, RefreshScheduler::flushAll runs before the sheet or the store is read.
    AppModel& shared = AppModel::shared();
    MainWindow window(shared, monitor, store.get());
    window.resize(1400, 860);
    window.show();

    shared.newRule(rule(RuleAction::block, "example.com"));
    RefreshScheduler::flushAll();
    // The QPointer turns null once the dialog is deleted, which is what the later waits for !sheet
    // detect.
    QPointer<QDialog> sheet = window.sheet();
    ASSERT_TRUE(sheet);
    auto* editor = sheet->findChild<RuleEditor*>();
    ASSERT_TRUE(editor);
    // Keys go where the user's would: the focused field of the active sheet.
    QApplication::setActiveWindow(sheet);
    editor->portField()->setFocus();
    QTest::keyClicks(editor->portField(), "22");
    QTest::keyClick(editor->portField(), Qt::Key_Return);
    RefreshScheduler::flushAll();
    ASSERT_EQ(store->rules().size(), 1);
    // The summary form is action, app, an arrow, then host and port: "Block: Any app → example.com
    // port 22".
    EXPECT_EQ(shared.message(), "Rule saved: Block: Any app \u2192 example.com port 22");
    EXPECT_EQ(shared.editingRule(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 30000));

    // The second round reopens the stored rule and types a new host over the old one. Escape must
    // leave the stored host as it was.
    shared.newRule(store->rules()[0]);
    RefreshScheduler::flushAll();
    sheet = window.sheet();
    ASSERT_TRUE(sheet);
    editor = sheet->findChild<RuleEditor*>();
    QApplication::setActiveWindow(sheet);
    editor->hostField()->setFocus();
    editor->hostField()->selectAll();
    QTest::keyClicks(editor->hostField(), "other.example.com");
    QTest::keyClick(editor->hostField(), Qt::Key_Escape);
    RefreshScheduler::flushAll();
    EXPECT_EQ(shared.editingRule(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 30000));
    EXPECT_EQ(store->rules()[0].host, "example.com");
    // AppModel::shared() outlives this test, so its message is cleared here.
    shared.setMessage(std::nullopt);
}

TEST_F(RulesTest, AppPickerAndChooseApp)
{
    addApps({"Mail", "Game"});
    // The rule's app key is not among the added apps. The picker therefore adds it as an extra
    // entry under the rule's own name and selects it.
    Rule gone = rule(RuleAction::alert, "*", "/opt/gone/tool", "Old Tool");
    RuleEditor editor(gone, model);
    EXPECT_EQ(pickerEntries(editor),
              (QStringList{"Any app=*", "Game=com.example.Game", "Mail=com.example.Mail", "Old Tool=/opt/gone/tool"}));
    EXPECT_EQ(editor.appPicker()->currentText(), "Old Tool");

    // pickApp sets both key and name from the picker; "*" takes the name "Any app".
    editor.pickApp("com.example.Mail");
    EXPECT_EQ(editor.rule().appKey, "com.example.Mail");
    EXPECT_EQ(editor.rule().appName, "Mail");
    editor.pickApp("*");
    EXPECT_EQ(editor.rule().appName, "Any app");
    EXPECT_EQ(editor.appPicker()->currentData().toString(), "*");

    // Cancelled panel: nothing changes.
    const Rule before = editor.rule();
    editor.chooseApp();
    EXPECT_EQ(editor.rule(), before);

    // A chosen program becomes the rule's app, and nothing else changes.
    const QString path = QCoreApplication::applicationFilePath();
    // The panel is made to answer with this test binary's own path, standing in for a user's
    // choice.
    FilePanels::panels.chooseApp = [&] { return std::optional<QString>(path); };
    editor.hostField()->setText("x"); // not typed: the rule keeps its host
    editor.chooseApp();
    // The expected key and name come from the same AppResolver::identify call, so the check does
    // not depend on how the resolver names this binary.
    const AppIdentity chosen = AppResolver::identify(path, QFileInfo(path).fileName());
    Rule expected = before;
    expected.appKey = chosen.key;
    expected.appName = chosen.name;
    EXPECT_EQ(editor.rule(), expected);
    EXPECT_EQ(editor.appPicker()->currentData().toString(), chosen.key);
    EXPECT_EQ(editor.appPicker()->currentText(), chosen.name);
}

TEST_F(RulesTest, ActionChoiceShowsItsExplanation)
{
    RuleEditor editor(Rule(), model);
    editor.setAttribute(Qt::WA_DontShowOnScreen);
    editor.resize(640, 600);
    editor.show();
    auto* segments = editor.findChildren<ChromeSegments*>().at(1); // protocol first, then action
    // Segment 2 is block and the only one that shows the pending-block label; 0 is allow and 1 is
    // alert. Each explanation is checked by its ending.
    const struct {
        int index;
        RuleAction action;
        bool pending;
        const char* ends;
    } cases[] = {
        {2, RuleAction::block, true, "NOT stopped yet."},
        {0, RuleAction::allow, false, "no alerts for matching connections."},
        {1, RuleAction::alert, false, "once per app and destination per day."},
    };
    for (const auto& c : cases) {
        // The click lands at the centre of the segment's own rectangle, so it hits that segment at
        // any editor width.
        QTest::mouseClick(segments, Qt::LeftButton, {}, segments->segmentRect(c.index).center().toPoint());
        EXPECT_EQ(editor.rule().action, c.action);
        EXPECT_EQ(editor.pendingLabel()->isVisibleTo(&editor), c.pending);
        EXPECT_TRUE(editor.actionText()->text().endsWith(QString::fromUtf8(c.ends))) << c.ends;
    }
}
