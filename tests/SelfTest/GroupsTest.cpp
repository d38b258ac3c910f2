/*
 * Runs the self-test groups inside the test binary and checks what they report. A fixture points
 * them at the built program, sets up the kit, gathers every report line, and puts back
 * preferences, theme, shared store and child program afterwards. The tests check the title and
 * check count of every group, that the help group passes with developer notes on and changes
 * nothing, and that the lifecycle group restores the hooks it replaced. They also check that an
 * unopenable database costs one counted failure, and that an unreachable folder fails its checks
 * while the run goes on.
 */
#include "SelfTest/Groups.h"
#include "App/LoginItem.h"
#include "App/VellLifecycle.h"
#include "Base/VellPrefs.h"
#include "Kit/Help.h"
#include "Kit/Theme.h"
#include "Platform/Settings.h"
#include "ReportGroups.h"
#include "SelfTest/ChildModes.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/SelfTestEnvironment.h"
#include "SelfTest/VellSelfTest.h"
#include "Store/VellStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// What the runner sets up around the groups, put back afterwards.
class InProcessRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A test binary has no child modes: the groups start the built program.
        VellSelfTest::setChildProgram(QStringLiteral(PM_BINARY_DIR "/Portmoor"));
        // The kit is set up again before each test, so every test starts with it installed.
        VellSelfTest::configureKit();
    }

    void TearDown() override
    {
        // `saved_`, `defaultTheme_` and `sharedStore_` were taken when the fixture was built,
        // before `SetUp` and the test, so they hold the state from before the test.
        saved_.restore();
        CRVNThemes::setDefaultID(defaultTheme_);
        VellStore::setShared(sharedStore_);
        VellSelfTest::setChildProgram({});
    }

    QStringList lines;
    // Every report line lands in `lines`; the flush flag is ignored here.
    PMTestRun run{[this](const QString& line, bool) { lines << line; }};

    // Returns each "FAIL  " line with its six-character prefix removed, e.g. "FAIL  store" becomes
    // "store".
    QStringList failures() const
    {
        QStringList found;
        for (const QString& line : lines)
            if (line.startsWith("FAIL  "))
                found << line.mid(6);
        return found;
    }

private:
    const SavedPreferences saved_;
    const QString defaultTheme_ = CRVNThemes::defaultID();
    // Groups may install their own shared store; this one is set back in `TearDown`.
    const std::shared_ptr<VellStore> sharedStore_ = VellStore::shared();
};

} // namespace

TEST_F(InProcessRun, EveryGroupHoldsInProcessWithItsNumberOfChecks)
{
    const SelfTestEnvironment environment("", SelfTestEnvironment::OnExit::restoreHooks);
    QTemporaryDir folder;
    // The temporary folder receives the groups' databases and disappears with `folder`.
    VellSelfTest::runGroups(run, {folder.path(), environment});

    // Only titles found in `builtGroups` are counted, each with its PASS and FAIL lines, so order,
    // titles and counts must all match.
    EXPECT_EQ(builtGroupsIn(lines), builtGroups);
    // This process is the test binary, not the program: the one check about
    // the program's own identity cannot hold here (the full run makes it).
    EXPECT_EQ(failures(), QStringList{"own process identified from its process id: test_selftest"});
}

TEST_F(InProcessRun, HelpIsCheckedAsUsersSeeItEvenWhenThisUserShowsDeveloperNotes)
{
    // The kit set up at a start with the developer notes on.
    Settings::shared().setValue(VellPrefs::devNotesKey, true);
    // Configuring after turning developer notes on makes "developer-notes" the last installed
    // topic.
    VellSelfTest::configureKit();
    const QList<CRVNHelpTopic> installed = CRVNHelp::topics();
    ASSERT_FALSE(installed.isEmpty());
    ASSERT_EQ(installed.last().id, "developer-notes");

    // The group must pass all 22 checks and leave both the setting and the installed topics as
    // they were.
    VellSelfTest::lookAndHelpTests(run);
    EXPECT_EQ(failures(), QStringList());
    EXPECT_EQ(run.passed(), 22);
    EXPECT_EQ(Settings::shared().value(VellPrefs::devNotesKey), QVariant(true));
    EXPECT_EQ(CRVNHelp::topics(), installed);
}

TEST_F(InProcessRun, TheLifecycleGroupPutsBackTheHooksItReplaced)
{
    const SelfTestEnvironment environment("", SelfTestEnvironment::OnExit::restoreHooks);
    int quits = 0;
    // After the group, calling `terminate` must reach this counter exactly once, which shows the
    // group restored the hook it had replaced.
    VellLifecycle::terminate = [&quits] { ++quits; };
    QTemporaryDir folder;
    VellSelfTest::lifecycleTests(run, folder.path());
    VellLifecycle::terminate();
    EXPECT_EQ(quits, 1);
    // This test replaced `terminate` itself, so it puts back the application's own function.
    VellLifecycle::terminate = VellLifecycle::terminateApplication;

    // The login-item backend must again be a plain function pointer to `systemBackend`, and the
    // start-at-login key must be absent.
    ASSERT_NE(LoginItem::backend.target<void (*)(bool)>(), nullptr);
    EXPECT_EQ(*LoginItem::backend.target<void (*)(bool)>(), &LoginItem::systemBackend);
    EXPECT_FALSE(Settings::shared().contains(VellPrefs::startAtLoginKey));
    EXPECT_EQ(run.failed(), 0);
}

TEST_F(InProcessRun, AStoreAGroupCannotOpenIsOneCountedFailure)
{
    struct Case {
        // Each case blocks one database name; the expected failures and the passed count are what
        // remain, e.g. blocking bytes.sqlite costs only "store" while 18 checks still pass.
        const char* blocked; // made a folder, so no database opens there
        std::function<void(PMTestRun&, const QString&)> group;
        QStringList failures;
        int passed;
    };
    const QList<Case> cases{
        // Nothing of the three alert groups runs without their database.
        {"alerts.sqlite", VellSelfTest::alertTests, {"store opens"}, 0},
        {"bytes.sqlite", VellSelfTest::alertTests, {"store"}, 18},
        {"retention-90.sqlite", VellSelfTest::retentionTests, {"store"}, 4},
        {"retention-forever.sqlite", VellSelfTest::retentionTests, {"store"}, 12},
        {"export.sqlite", VellSelfTest::exportTests, {"store"}, 0},
        {"import.sqlite", VellSelfTest::exportTests, {"rules file"}, 6},
        // None of the three lifecycle titles' checks runs without it.
        {"lifecycle.sqlite", VellSelfTest::lifecycleTests, {"store"}, 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        // A folder under the database's file name keeps the store from opening; `mkdir` would fail
        // if the name already existed.
        ASSERT_TRUE(QDir(folder.path()).mkdir(c.blocked));
        // Lines are cleared and a fresh run is made for each case, so failures and counts belong
        // to that case alone.
        lines.clear();
        PMTestRun local([this](const QString& line, bool) { lines << line; });
        c.group(local, folder.path());
        EXPECT_EQ(failures(), c.failures) << c.blocked;
        EXPECT_EQ(local.passed(), c.passed) << c.blocked;
    }
}

TEST_F(InProcessRun, AGroupThatCannotReachItsFolderFailsItsChecksAndTheRunGoesOn)
{
    QTemporaryDir dir;
    // A plain file, so no folder can be created beneath its path.
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The group's folder would sit under a file: all five checks fail, none pass, and the report
    // still quotes how both processes finished.
    VellSelfTest::relaunchTests(run, file.fileName() + "/pm-selftest-X");
    EXPECT_EQ(run.failed(), 5);
    EXPECT_EQ(run.passed(), 0);
    EXPECT_TRUE(lines.contains("FAIL  writer and reader processes finished (3, 3)"));
}
