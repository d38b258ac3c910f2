/*
 * Tests the app model's screen list, its published properties, the Security Check refresh and the
 * firewall changes. Security reads go through AppModel::securityReader, which the tests replace
 * with GatedReader's hook or with a counting lambda. Firewall scripts go through
 * FirewallAdmin::executor, and waitForCheck from the fixture waits until a background check has
 * handed back. Together the tests pin the order of the change signals, show that a second check is
 * dropped while one runs, and show that each firewall change here is followed by a fresh read, one
 * extra read for several changes made during a check.
 */
#include "ModelFixture.h"

#include "Security/SecurityParsers.h"
#include "support/TestSupport.h"

#include <QSemaphore>

#include <atomic>

namespace {

// Screens::allCases is the menu order, so its position gives each screen's place in the menu.
TEST(ScreenTest, NineScreensInMenuOrder)
{
    QStringList ids;
    for (const Screen s : Screens::allCases)
        ids << Screens::id(s);
    EXPECT_EQ(ids, (QStringList{"dashboard", "live", "apps", "rules", "alerts", "history", "security", "firewall",
                                "settings"}));
    EXPECT_EQ(Screens::allCases[4], Screen::alerts); // ⌘5
    EXPECT_EQ(Screens::title(Screen::dashboard), "Vell");
    EXPECT_EQ(Screens::title(Screen::security), "Mac Security Check");
    EXPECT_EQ(Screens::title(Screen::firewall), "macOS Firewall");
    EXPECT_EQ(Screens::symbol(Screen::alerts), "bell.badge.fill");
    EXPECT_EQ(Screens::fromText("security"), Screen::security);
    // fromText takes only the exact id: capitals, an empty text or padding with spaces all give
    // nullopt.
    for (const char* text : {"Security", "", " security", "security "})
        EXPECT_EQ(Screens::fromText(text), std::nullopt) << text;
}

TEST_F(ModelTest, AFreshModelStartsEmpty)
{
    EXPECT_EQ(model.screen(), Screen::dashboard);
    EXPECT_EQ(model.message(), std::nullopt);
    EXPECT_EQ(model.toast(), std::nullopt);
    EXPECT_TRUE(model.security().isEmpty());
    EXPECT_TRUE(model.firewallApps().isEmpty());
    EXPECT_EQ(model.securityChecked(), std::nullopt);
    EXPECT_FALSE(model.checkingSecurity());
    EXPECT_EQ(model.editingRule(), std::nullopt);
    EXPECT_EQ(model.selectedLive(), std::nullopt);
    EXPECT_EQ(model.selectedApp(), std::nullopt);
    EXPECT_TRUE(model.owners().isEmpty());
    EXPECT_TRUE(model.ownerBusy().isEmpty());
    EXPECT_TRUE(model.ownerErrors().isEmpty());
    EXPECT_FALSE(model.firewallBusy());
    // With no items the score is zero of zero.
    EXPECT_EQ(model.securityScore(), (SecurityCheck::Score{0, 0}));
    EXPECT_EQ(model.item("firewall"), std::nullopt);
    // shared() hands back the same object on every call.
    EXPECT_EQ(&AppModel::shared(), &AppModel::shared());
}

TEST_F(ModelTest, EveryAssignmentIsPublished)
{
    // Two identical setScreen calls give two signals, so the setters emit without comparing with
    // the old value.
    QSignalSpy screen(&model, &AppModel::screenChanged);
    QSignalSpy message(&model, &AppModel::messageChanged);
    model.setScreen(Screen::alerts);
    model.setScreen(Screen::alerts);
    model.setMessage(QString("x"));
    model.setMessage(std::nullopt);
    EXPECT_EQ(screen.count(), 2);
    EXPECT_EQ(message.count(), 2);
    // The published property reads the same value.
    EXPECT_EQ(model.property("screen").value<Screen>(), Screen::alerts);
}

// A Security Check reader that waits until the test lets it finish.
struct GatedReader {
    // Held by shared_ptr so that the lambda's copies and the test use one semaphore and one
    // counter. The semaphore starts with no permits, so each read blocks until the test releases
    // one.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    AppModel::SecurityReading reading;

    std::function<AppModel::SecurityReading()> hook() const
    {
        // The reading is captured by value when hook() is called, so the test must fill it in
        // before asking for the hook.
        return [gate = gate, calls = calls, reading = reading] {
            ++*calls;
            gate->acquire();
            return reading;
        };
    }
};

// counts is set so that each item enters the score, and the title is the id in capitals.
SecurityItem item(const QString& id, CheckStatus status)
{
    SecurityItem i;
    i.id = id;
    i.title = id.toUpper();
    i.status = status;
    i.counts = true;
    return i;
}

TEST_F(ModelTest, OneSecurityCheckAtATimeHandsBackInOrder)
{
    GatedReader reader;
    // One good item and one bad item, both counted: the score below is one of two.
    reader.reading = {{item("firewall", CheckStatus::good), item("sip", CheckStatus::bad)},
                      {{"/Applications/A.app", true}}};
    AppModel::securityReader = reader.hook();

    QStringList order;
    // Each signal appends its name when it fires, so the list shows the order in which the model
    // publishes.
    for (auto [signal, name] : {std::pair{&AppModel::securityChanged, "security"},
                                {&AppModel::firewallAppsChanged, "firewallApps"},
                                {&AppModel::securityCheckedChanged, "securityChecked"},
                                {&AppModel::checkingSecurityChanged, "checkingSecurity"}})
        QObject::connect(&model, signal, [&order, name = QString(name)] { order << name; });

    // A fixed clock, so the check's time can be compared with noon exactly.
    const auto clock = TestSupport::Scoped::clock(TestSupport::noon);
    // The read blocks on the gate, which can only happen on another thread, so the model is still
    // checking when this call returns.
    model.refreshSecurity();
    model.refreshSecurity(); // dropped: one is running
    EXPECT_TRUE(model.checkingSecurity());
    EXPECT_EQ(order, QStringList{"checkingSecurity"});
    // Two permits: had the second request started a check, it would not block either, so a count
    // of one proves it was dropped.
    reader.gate->release(2);
    waitForCheck();
    EXPECT_EQ(*reader.calls, 1);
    EXPECT_EQ(order,
              (QStringList{"checkingSecurity", "security", "firewallApps", "securityChecked", "checkingSecurity"}));
    EXPECT_EQ(model.security(), reader.reading.items);
    EXPECT_EQ(model.firewallApps(), reader.reading.firewallApps);
    ASSERT_TRUE(model.securityChecked());
    EXPECT_EQ(*model.securityChecked(), TestSupport::noon);
    EXPECT_EQ(model.securityScore(), (SecurityCheck::Score{1, 2}));
    EXPECT_EQ(model.item("sip")->status, CheckStatus::bad);
    EXPECT_EQ(model.item("SIP"), std::nullopt);

    // One permit is still left over from release(2), so this read passes without another release.
    model.refreshSecurity(); // a new request after the hand-back starts a new check
    waitForCheck();
    EXPECT_EQ(*reader.calls, 2);
}

TEST_F(ModelTest, ReadingTheMacUsesTheCheckAndTheFirewallList)
{
    // Loads a sample command output kept in the source tree.
    const auto sample = [](const QString& name) {
        return QString::fromUtf8(
            TestSupport::readFile(TestSupport::sourcePath("src/SelfTest/Samples/Security/" + name)));
    };
    QStringList asked;
    bool listing = true;
    // Records every command as path, arguments and timeout. It answers the listing only while
    // listing is true, answers the global state with the good sample, and fails every other
    // command.
    const SecurityCheck::CommandRunner run = [&](const QString& path, const QStringList& args,
                                                 double timeout) -> std::optional<VellCommand::Output> {
        asked << path + u' ' + args.join(u' ') + u' ' + QString::number(timeout);
        if (args == QStringList{"--listapps"} && listing)
            return VellCommand::Output{0, sample("firewall-apps.txt")};
        if (args == QStringList{"--getglobalstate"})
            return VellCommand::Output{0, sample("good/firewallGlobal.txt")};
        return std::nullopt;
    };
    // Every preference file reads as empty.
    const SecurityCheck::FileReader read = [](const QString&) { return SecurityCheck::PreferenceFile{}; };

    const AppModel::SecurityReading reading = AppModel::readSecurity(run, read);
    ASSERT_FALSE(asked.isEmpty());
    // The firewall listing is the last command run, with a timeout of 10.
    EXPECT_EQ(asked.last(), "/usr/libexec/ApplicationFirewall/socketfilterfw --listapps 10");
    ASSERT_EQ(reading.items.size(), 9);
    EXPECT_EQ(reading.items[0].status, CheckStatus::good);
    EXPECT_EQ(reading.firewallApps, SecurityParsers::firewallApps(sample("firewall-apps.txt")));
    EXPECT_EQ(reading.firewallApps.size(), 3);

    listing = false; // the listing fails: the items still come, the list is empty
    const AppModel::SecurityReading without = AppModel::readSecurity(run, read);
    EXPECT_EQ(without.items, reading.items);
    EXPECT_TRUE(without.firewallApps.isEmpty());
}

TEST_F(ModelTest, OpenSettingsTriesEveryLinkAndSaysWhenNoneOpened)
{
    QList<QUrl> tried;
    // Records each link tried and reports only https links as opened.
    Opener::open = [&](const QUrl& url) {
        tried << url;
        return url.scheme() == "https";
    };
    SecurityItem sip = item("sip", CheckStatus::good);
    sip.title = "System Integrity Protection";
    sip.urls = {QUrl("x-apple.systempreferences:one"), QUrl("https://support.example/sip")};
    model.openSettings(sip);
    // The first link fails, so the second one is tried; once one opens, no message is posted.
    EXPECT_EQ(tried, sip.urls);
    EXPECT_EQ(model.message(), std::nullopt);

    sip.urls = {};
    // With no links nothing opens, and the message names the item's title so that the user can
    // find the pane.
    model.openSettings(sip);
    EXPECT_EQ(message(), QByteArray("macOS didn't open that settings pane. Open System Settings and look for "
                                    "\xE2\x80\x9CSystem Integrity Protection\xE2\x80\x9D."));
}

TEST_F(ModelTest, FirewallChangesReportAndReadTheFirewallAgain)
{
    // Atomic because the reader runs on the check's own thread.
    std::atomic<int> checks = 0;
    AppModel::securityReader = [&] {
        ++checks;
        return AppModel::SecurityReading();
    };
    QList<bool> busy;
    // Records firewallBusy at each change, so the list shows it going on and then off around the
    // executor.
    QObject::connect(&model, &AppModel::firewallBusyChanged, [&] { busy << model.firewallBusy(); });
    QStringList scripts;
    FirewallAdmin::executor = [&](const QString& script) -> FirewallAdmin::Result {
        scripts << script;
        // The executor runs while the model is busy.
        EXPECT_TRUE(model.firewallBusy());
        return QString("done");
    };

    model.applyFirewall(FirewallChange::setFirewall(true));
    EXPECT_EQ(message(), "Done: Turn the macOS Firewall on.");
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_EQ(scripts, QStringList{FirewallAdmin::appleScript(FirewallChange::setFirewall(true))});
    // A change that is done starts a new check at once.
    EXPECT_TRUE(model.checkingSecurity());
    waitForCheck();
    EXPECT_EQ(checks, 1);

    FirewallAdmin::executor = [](const QString&) -> FirewallAdmin::Result {
        // Exit status 1 with a user-cancel error is reported as cancelled.
        return FirewallAdmin::scriptOutcome(1, {}, "0:10: execution error: User canceled. (-128)");
    };
    model.applyFirewall(FirewallChange::setStealth(true));
    EXPECT_EQ(message(), "Cancelled \xE2\x80\x94 nothing was changed.");
    EXPECT_FALSE(model.firewallBusy());
    waitForCheck();
    EXPECT_EQ(checks, 2);

    // An invalid app never reaches the executor; the firewall is read again all the same.
    model.applyFirewall(FirewallChange::blockApp("relative/App.app"));
    EXPECT_EQ(message(), "That isn't a valid app location.");
    waitForCheck();
    EXPECT_EQ(checks, 3);
}

TEST_F(ModelTest, AChangeDuringACheckReadsTheFirewallOnceMoreAfterIt)
{
    GatedReader reader;
    AppModel::securityReader = reader.hook();
    FirewallAdmin::executor = [](const QString&) -> FirewallAdmin::Result { return QString(); };

    // This read blocks on the gate, so both changes below happen while a check is running.
    model.refreshSecurity(); // the periodic check, started before the change
    model.applyFirewall(FirewallChange::setBlockAll(false));
    model.applyFirewall(FirewallChange::setBlockAll(true));
    EXPECT_EQ(message(), "Done: Block all incoming connections.");
    // One permit lets the first read hand back, and that hand-back is what the spy waits for.
    reader.gate->release(); // the first check hands back ...
    QSignalSpy spy(&model, &AppModel::securityCheckedChanged);
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_TRUE(model.checkingSecurity()); // ... and one more starts at once
    reader.gate->release();
    waitForCheck();
    // Two changes during the first check add only one read, not two.
    EXPECT_EQ(*reader.calls, 2);
}

TEST_F(ModelTest, ASecondChangeWhileOneRunsIsIgnored)
{
    QStringList scripts;
    // The nested applyFirewall comes while busy and is ignored, so only one script is recorded.
    FirewallAdmin::executor = [&](const QString& script) -> FirewallAdmin::Result {
        scripts << script;
        // A press that gets through while the password prompt is up.
        model.applyFirewall(FirewallChange::setStealth(true));
        return QString();
    };
    // The attempt counter rises by one for the single change that ran.
    const int before = FirewallAdmin::attempts();
    model.applyFirewall(FirewallChange::setFirewall(true));
    EXPECT_EQ(scripts, QStringList{FirewallAdmin::appleScript(FirewallChange::setFirewall(true))});
    EXPECT_EQ(FirewallAdmin::attempts(), before + 1);
    EXPECT_EQ(message(), "Done: Turn the macOS Firewall on.");
    EXPECT_FALSE(model.firewallBusy());
    waitForCheck();
}

TEST_F(ModelTest, WhileTestingTheDefaultExecutorRefuses)
{
    // In testing mode the administrator executor refuses, and the model reports that instead of
    // running a script.
    VellRuntime::setTesting(true);
    FirewallAdmin::executor = FirewallAdmin::runAsAdministrator;
    model.applyFirewall(FirewallChange::setFirewall(false));
    EXPECT_EQ(message(), "Firewall changes are never made while testing.");
}

} // namespace
