/*
 * Prepares and restores what the management screen tests run against. The suite installs the theme
 * kit once. Each test then points the shared store at its own temporary database and gives the
 * monitor empty snapshots. It also swaps every hook that could reveal files, run firewall scripts
 * or open links for one that fails the test. TearDown waits for any running check, stops the
 * monitor, flushes pending refreshes and puts each hook back. readOnCheck, check and waitForCheck
 * drive the model's Security Check through its replaceable reader, counting each read in the
 * shared counter.
 */
#include "ManagementFixture.h"

#include "Base/VellPrefs.h"
#include "Capture/OwnerLookup.h"
#include "Kit/KitHost.h"
#include "Kit/ThemeRoot.h"
#include "Look/VellColors.h"
#include "Look/VellRender.h"

#include <QPainter>

// Runs once for the whole suite, ahead of every test's SetUp; titanium becomes the default theme
// before the kit is installed with the extra themes.
void ManagementTest::SetUpTestSuite()
{
    CRVNThemes::setDefaultID(VellThemes::titaniumID);
    CRVNKit::install(std::nullopt, {}, VellThemes::extras());
}

void ManagementTest::SetUp()
{
    // Settings go first, so a key left over from an earlier test cannot change what the screens
    // show.
    clearSettings();
    VellStore::setShared(store);
    // The monitor sees an empty network snapshot, so nothing from the machine shows up in the
    // screens.
    monitor.snapshotProvider = [] { return NetSnapshot(); };
    // Until a test says otherwise, a check reads no items and no apps.
    readOnCheck({});
    // Each hook that would act on the machine fails the test if it is called; a test that expects
    // one of them sets its own.
    AppModel::reveal = [](const QStringList&) { ADD_FAILURE() << "unexpected reveal"; };
    AppModel::confirm = nullptr;
    FirewallAdmin::executor = [](const QString&) -> FirewallAdmin::Result {
        ADD_FAILURE() << "unexpected firewall script";
        return VellError::refused("no");
    };
    Opener::open = [](const QUrl& url) {
        ADD_FAILURE() << "unexpected link " << url.toString().toStdString();
        return false;
    };
}

void ManagementTest::TearDown()
{
    // The check is waited for first, since its thread may still call the reader that is about to
    // be put back.
    waitForCheck();
    monitor.stop();
    RefreshScheduler::flushAll();
    // Dropping the shared store means nothing after this test reaches its temporary database
    // through it.
    VellStore::setShared(nullptr);
    // Every hook returns to the function the app uses, and picture and testing modes are turned
    // off, even those SetUp left alone, so a test may change any of them.
    AppModel::securityReader = [] { return AppModel::readSecurity(); };
    AppModel::reveal = Reveal::inFileManager;
    AppModel::confirm = nullptr;
    FirewallAdmin::executor = FirewallAdmin::runAsAdministrator;
    Opener::open = Opener::openWithDesktop;
    FilePanels::panels = {};
    VellRender::setSnapshotMode(false);
    VellRuntime::setTesting(false);
    clearSettings();
}

// The lambda copies the counter's shared_ptr, which keeps the atomic alive while the model holds
// the reader; the atomic is needed because the check calls the reader on its own thread.
void ManagementTest::readOnCheck(const QList<SecurityItem>& items, const QList<FirewallAppEntry>& apps)
{
    AppModel::securityReader = [checks = checks, items, apps] {
        ++*checks;
        return AppModel::SecurityReading{items, apps};
    };
}

// After the check ends, flushAll runs any pending refresh so the screens show its results before
// the caller looks.
void ManagementTest::check(const QList<SecurityItem>& items, const QList<FirewallAppEntry>& apps)
{
    readOnCheck(items, apps);
    model.refreshSecurity();
    waitForCheck();
    RefreshScheduler::flushAll();
}

// The ASSERT inside returns only from this helper, not from the calling test.
void ManagementTest::waitForCheck()
{
    // Generous: the check runs on another thread, which a loaded machine may hold back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.checkingSecurity(); }, 60000));
}

// Removes each bound key rather than clearing all settings, so every screen starts from an absent
// value for the keys it reads.
void ManagementTest::clearSettings()
{
    for (const QString& key :
         {VellPrefs::notifyKey, VellPrefs::rdnsKey, VellPrefs::ownerAutoKey, VellPrefs::pollKey, VellPrefs::monitorKey,
          VellPrefs::keepWatchingKey, VellPrefs::startAtLoginKey, VellPrefs::historyDaysKey, OwnerLookup::registryKey})
        Settings::shared().remove(key);
}

// Draws at the given width, lays the result over a same-sized fill of the theme background, and
// saves it under pictures/ui8 in the build tree; a failed save fails the test, but the composed
// image is still returned.
QImage ManagementTest::savePicture(QWidget* widget, int width, const QString& name)
{
    // On the theme's background, as in the window, so dim texts are judged
    // against what they will sit on.
    // The window's palette too, which the theme root gives it there.
    widget->setPalette(cvPalette(CRVNKitHost::theme()));
    const QImage drawn = VellRender::picture(widget, width);
    // Premultiplied ARGB lets the transparent parts of the drawing blend over the fill.
    QImage image(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(VellColors().bg());
    QPainter(&image).drawImage(0, 0, drawn);
    const auto error = VellRender::savePNG(image, QStringLiteral(PM_BINARY_DIR "/pictures/ui8/") + name);
    // savePNG answers an optional message that is empty on success, so value_or only matters once
    // the expectation has already failed.
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
    return image;
}

// Each field holds raw command output text, or a preference map for softwareUpdate, appStore and
// nat; softwareUpdate is optional, hence the arrow in goodInputs.
SecurityInputs mixedInputs()
{
    SecurityInputs in;
    in.firewallGlobal = "Firewall is enabled. (State = 1)";
    in.stealth = "Firewall stealth mode is on";
    in.blockAll = "Firewall has block all state set to disabled.";
    in.allowSigned = "Automatically allow built-in signed software ENABLED.\n"
                     "Automatically allow downloaded signed software DISABLED.";
    in.fileVault = "FileVault is Off.";
    in.gatekeeper = "assessments enabled";
    in.sip = "System Integrity Protection status: enabled.";
    in.disabledServices = "disabled services = {\n\t\"com.openssh.sshd\" => disabled\n"
                          "\t\"com.apple.screensharing\" => enabled\n\t\"com.apple.smbd\" => disabled\n}\n";
    in.cups = "_share_printers=0";
    in.softwareUpdate = QVariantMap{{"AutomaticCheckEnabled", 1},
                                    {"AutomaticDownload", 1},
                                    {"CriticalUpdateInstall", 1},
                                    {"AutomaticallyInstallMacOSUpdates", 0}};
    in.appStore = QVariantMap{{"AutoUpdate", 1}};
    in.nat = QVariantMap{{"NAT", QVariantMap{{"Enabled", 0}}}};
    return in;
}

SecurityInputs goodInputs()
{
    SecurityInputs in = mixedInputs();
    in.fileVault = "FileVault is On.";
    // QVariantMap::insert replaces the 0 set by mixedInputs for this key.
    in.softwareUpdate->insert("AutomaticallyInstallMacOSUpdates", 1);
    in.disabledServices = "disabled services = {\n\t\"com.openssh.sshd\" => disabled\n"
                          "\t\"com.apple.screensharing\" => disabled\n\t\"com.apple.smbd\" => disabled\n}\n";
    return in;
}

// App bundles and a bare binary, so name display covers both shapes of path.
QList<FirewallAppEntry> sampleApps()
{
    return {{"/Applications/Video Call.app", true},
            {"/System/Applications/Music.app", true},
            {"/Applications/Printer Utility.app", false},
            {"/usr/sbin/smbd", false}};
}
