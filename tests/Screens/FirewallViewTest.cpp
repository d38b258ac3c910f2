/*
 * Tests for the firewall screen. Each test builds a FirewallView on the fixture's model and feeds
 * it security results through check(). It then reads back the switch rows, the app rows, the empty
 * label and the apps title. Clicks go through FirewallAdmin::executor, which the tests swap to
 * refuse, record or match scripts. After each click a test expects a message and one more security
 * read. checks->load() counts those reads, and waitForCheck() blocks until the read finishes.
 */
#include "ManagementFixture.h"

#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Look/PanelTitle.h"
#include "Look/VellColors.h"
#include "Screens/FirewallView.h"
#include "Security/SecurityCheck.h"

#include <QFile>
#include <QLabel>
#include <QSemaphore>

namespace {

class FirewallViewTest : public ManagementTest {
protected:
    // Flushing pending refreshes here means the returned view already shows the model's state, so
    // the assertions see it without a further flush.
    std::unique_ptr<FirewallView> view()
    {
        auto v = std::make_unique<FirewallView>(model);
        RefreshScheduler::flushAll();
        return v;
    }
    // Each switch row becomes one string of state, button text and a "(disabled)" suffix, for
    // example "Off Turn On… (disabled)". This lets one comparison cover all rows.
    static QStringList states(const FirewallView& v)
    {
        QStringList out;
        for (const FirewallSwitchRow& row : v.switchRows())
            out << row.state->text() + " " + row.button->text() + (row.button->isEnabled() ? "" : " (disabled)");
        return out;
    }
    // A file that exists, so app changes pass validation.
    QString app(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // The file is only created empty. A failed open is reported, but the path is still
        // returned.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
};

TEST_F(FirewallViewTest, BeforeTheFirstCheck)
{
    auto v = view();
    // With no check yet there are three switch rows, all Unknown and with disabled buttons.
    EXPECT_EQ(states(*v), (QStringList{"Unknown Turn On\u2026 (disabled)", "Unknown Turn On\u2026 (disabled)",
                                       "Unknown Turn On\u2026 (disabled)"}));
    EXPECT_EQ(v->appsTitle()->trailing(), "0 apps");
    EXPECT_FALSE(v->emptyLabel()->isHidden());
    EXPECT_EQ(v->emptyLabel()->text(), "No apps listed (or the list couldn't be read).");
    EXPECT_EQ(v->rereadButton()->text(), "Read Again");
}

TEST_F(FirewallViewTest, NothingReadableAsOnLinux)
{
    VellRender::setSnapshotMode(true);
    auto v = view();
    // What this machine's check gives: every tool is missing.
    check(SecurityCheck::evaluate(SecurityInputs()));
    // Read but not "On": off, and offered to be turned on.
    EXPECT_EQ(states(*v), (QStringList{"Off Turn On\u2026", "Off Turn On\u2026", "Off Turn On\u2026"}));
    EXPECT_EQ(v->appsTitle()->trailing(), "0 apps");
    EXPECT_FALSE(v->emptyLabel()->isHidden());
    savePicture(v.get(), 1000, "firewall-nothing-readable.png");

    // Off a Mac the real executor refuses, runs nothing, and the firewall is read again.
    FirewallAdmin::executor = FirewallAdmin::runAsAdministrator;
    // This is the first switch row's button.
    v->switchRows()[0].button->click();
    EXPECT_EQ(message(), "The macOS Firewall isn't available on this computer, so nothing was changed.");
    waitForCheck();
    // The refused click still ends in a read, which brings the count to two.
    EXPECT_EQ(checks->load(), 2);
}

TEST_F(FirewallViewTest, TheFourSampleEntries)
{
    VellRender::setSnapshotMode(true);
    auto v = view();
    check(SecurityCheck::evaluate(mixedInputs()), sampleApps());
    // The mixed inputs read two switches On and one Off, so the first two offer Turn Off and the
    // last offers Turn On.
    EXPECT_EQ(states(*v), (QStringList{"On Turn Off\u2026", "On Turn Off\u2026", "Off Turn On\u2026"}));
    EXPECT_EQ(v->appsTitle()->trailing(), "4 apps");
    EXPECT_TRUE(v->emptyLabel()->isHidden());
    ASSERT_EQ(v->appRows().size(), 4);
    QStringList rows;
    for (const FirewallAppRow* row : v->appRows())
        rows << row->name()->text() + " | " + row->path()->text() + " | " + row->pill()->text() + " | " +
                    row->flipButton()->text() + " | " + row->removeButton()->text();
    EXPECT_EQ(
        rows,
        (QStringList{
            "Video Call.app | /Applications/Video Call.app | ALLOW IN | Block\u2026 | Remove\u2026",
            "Music.app | /System/Applications/Music.app | ALLOW IN | Block\u2026 | Remove\u2026",
            "Printer Utility.app | /Applications/Printer Utility.app | BLOCK INCOMING | Allow\u2026 | Remove\u2026",
            "smbd | /usr/sbin/smbd | BLOCK INCOMING | Allow\u2026 | Remove\u2026"}));
    // Allowed apps get the good status colour on their pill, and blocked apps get the bad one.
    EXPECT_EQ(v->appRows()[0]->pill()->color(), VellColors::status(CheckStatus::good));
    EXPECT_EQ(v->appRows()[3]->pill()->color(), VellColors::status(CheckStatus::bad));
    savePicture(v.get(), 1000, "firewall-four-apps.png");

    // A long path is shortened in the middle, keeping its start and its name.
    const QString longPath = "/Applications/" + QString("Deeply Nested Folder/").repeated(12) + "Tool.app";
    // This keeps the model's current security result and replaces only the app list with one long
    // path.
    check(model.security(), {{longPath, true}});
    // The trailing count is not pluralised, so one app reads "1 apps".
    EXPECT_EQ(v->appsTitle()->trailing(), "1 apps");
    const QString shown = v->appRows()[0]->path()->shownText();
    savePicture(v.get(), 1000, "firewall-long-path.png");
    EXPECT_TRUE(shown.startsWith("/Applications/Deeply")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("Tool.app")) << shown.toStdString();
    // U+2026 is the ellipsis that marks where the middle was cut.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST_F(FirewallViewTest, EveryButtonWhileTestingShowsTheRefusalAndReadsAgain)
{
    VellRuntime::setTesting(true);
    // Testing mode is on while the real executor is in place.
    FirewallAdmin::executor = FirewallAdmin::runAsAdministrator;
    const QString allowed = app("Allowed Tool");
    const QString blocked = app("Blocked Tool");
    const QString chosen = app("Chosen Tool");
    auto v = view();
    check(SecurityCheck::evaluate(mixedInputs()), {{allowed, true}, {blocked, false}});

    QList<CVChromeButton*> buttons;
    for (const FirewallSwitchRow& row : v->switchRows())
        buttons << row.button;
    for (const FirewallAppRow* row : v->appRows())
        buttons << row->flipButton() << row->removeButton();
    // Three switch buttons plus a flip and a remove button for each of the two apps gives seven.
    ASSERT_EQ(buttons.size(), 7);
    // Every click counts as an attempt even though it is refused, so the total rises by exactly
    // seven.
    const int before = FirewallAdmin::attempts();
    int expectedChecks = checks->load();
    for (CVChromeButton* button : buttons) {
        // The message is cleared first, so each check sees only this click's message.
        model.setMessage(std::nullopt);
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        button->click();
        EXPECT_EQ(message(), "Firewall changes are never made while testing.") << button->text().toStdString();
        waitForCheck();
        EXPECT_EQ(checks->load(), ++expectedChecks) << button->text().toStdString();
        // Flushing applies the finished read, so the next button is enabled again before the
        // ASSERT at the top of the loop.
        RefreshScheduler::flushAll();
    }
    EXPECT_EQ(FirewallAdmin::attempts(), before + 7);

    // While testing the chooser answers none: nothing is changed or said.
    model.setMessage(std::nullopt);
    FilePanels::panels.chooseApp = [&] { return std::optional<QString>(chosen); };
    v->addButton()->click();
    EXPECT_EQ(message(), "<none>");
    // The attempt count is unchanged, so the add button reached no executor.
    EXPECT_EQ(FirewallAdmin::attempts(), before + 7);

    // Out of testing a chosen app is sent to be blocked (here to an
    // executor that refuses the same way).
    VellRuntime::setTesting(false);
    QStringList scripts;
    // This executor refuses with the same text as testing mode, so only the recorded scripts show
    // that a blockApp script for the chosen file went out.
    FirewallAdmin::executor = [&](const QString& script) -> FirewallAdmin::Result {
        scripts << script;
        return VellError::refused("Firewall changes are never made while testing.");
    };
    v->addButton()->click();
    EXPECT_EQ(scripts, QStringList{FirewallAdmin::appleScript(FirewallChange::blockApp(chosen))});
    EXPECT_EQ(message(), "Firewall changes are never made while testing.");
    waitForCheck();
    // The add is followed by exactly one more read.
    EXPECT_EQ(checks->load(), expectedChecks + 1);
    EXPECT_EQ(v->addButton()->toolTip(), "Adds the app to the macOS Firewall list with incoming connections blocked");
}

TEST_F(FirewallViewTest, ChangesMadeFromWhatTheRowsShow)
{
    const QString path = app("Flip Tool");
    auto v = view();
    check(SecurityCheck::evaluate(mixedInputs()), {{path, true}});
    QList<FirewallChange> made;
    // Each script is matched back to a change by comparing it with appleScript() of every
    // candidate. Scripts that match none are not recorded, so `made` shows which changes ran and
    // in what order.
    FirewallAdmin::executor = [&](const QString& script) -> FirewallAdmin::Result {
        for (const FirewallChange& c :
             {FirewallChange::setFirewall(false), FirewallChange::setStealth(false), FirewallChange::setBlockAll(true),
              FirewallChange::blockApp(path), FirewallChange::removeApp(path)}) {
            if (FirewallAdmin::appleScript(c) == script)
                made << c;
        }
        // While the change runs only the three switches wait.
        RefreshScheduler::flushAll();
        for (const FirewallSwitchRow& row : v->switchRows())
            EXPECT_FALSE(row.button->isEnabled());
        EXPECT_TRUE(v->appRows()[0]->flipButton()->isEnabled());
        EXPECT_TRUE(v->addButton()->isEnabled());
        // An empty string as the result leads to a "Done: …" message, as checked after the loop.
        return QString();
    };
    // The switches are clicked in row order. From the mixed state (On, On, Off) this gives
    // firewall off, stealth off, then block-all on.
    for (const FirewallSwitchRow& row : v->switchRows()) {
        row.button->click();
        // The switches are disabled while a change runs, so a flush is needed before the next one
        // can be clicked.
        RefreshScheduler::flushAll();
    }
    // The app was listed as allowed (true), so its flip button sends blockApp.
    v->appRows()[0]->flipButton()->click();
    v->appRows()[0]->removeButton()->click();
    EXPECT_EQ(made, (QList<FirewallChange>{FirewallChange::setFirewall(false), FirewallChange::setStealth(false),
                                           FirewallChange::setBlockAll(true), FirewallChange::blockApp(path),
                                           FirewallChange::removeApp(path)}));
    // The message names the app by its file name, not its full path.
    EXPECT_EQ(message(), "Done: Remove Flip Tool from the firewall list.");
    RefreshScheduler::flushAll();
    for (const FirewallSwitchRow& row : v->switchRows())
        EXPECT_TRUE(row.button->isEnabled());
}

TEST_F(FirewallViewTest, OpenSettingsAndReadAgainSayNothing)
{
    auto v = view();
    QList<QUrl> tried;
    // Every open reports failure, yet the view still shows no message.
    Opener::open = [&](const QUrl& url) {
        tried << url;
        return false;
    };
    v->openSettingsButton()->click();
    // The view tries the URLs in the order SettingsPane::firewall() gives them.
    EXPECT_EQ(tried, SettingsPane::firewall());
    EXPECT_EQ(message(), "<none>");

    // The semaphore holds the reader inside its read, so the button can be inspected while reading
    // is under way.
    auto gate = std::make_shared<QSemaphore>();
    AppModel::securityReader = [gate, checks = checks] {
        ++*checks;
        gate->acquire();
        return AppModel::SecurityReading();
    };
    v->rereadButton()->click();
    RefreshScheduler::flushAll();
    // During the read the button shows "Reading…" and stays enabled.
    EXPECT_EQ(v->rereadButton()->text(), QString::fromUtf8("Reading\u2026"));
    EXPECT_TRUE(v->rereadButton()->isEnabled());
    v->rereadButton()->click(); // ignored by the model while it reads
    gate->release();
    waitForCheck();
    // Two clicks give only one read, and neither leaves a message.
    EXPECT_EQ(checks->load(), 1);
    EXPECT_EQ(message(), "<none>");
}

} // namespace
