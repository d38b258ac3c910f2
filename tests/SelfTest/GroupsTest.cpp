#include "Kit/Theme.h"
#include "SelfTest/ChildModes.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/SelfTestEnvironment.h"
#include "SelfTest/VellSelfTest.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Each group run in this process with its lines captured: every check must
// hold, in the number the report promises.
struct GroupCase {
    const char* name;
    std::function<void(PMTestRun&, const QString& folder)> group;
    int checks;
    QStringList expectedFailures;  // labels this process cannot satisfy
};

} // namespace

TEST(Groups, EachGroupPassesInProcessWithItsNumberOfChecks)
{
    // A test binary has no child modes: the groups start the built program.
    VellSelfTest::setChildProgram(QStringLiteral(PM_BINARY_DIR "/Portmoor"));
    const QString savedDefault = CRVNThemes::defaultID();
    VellSelfTest::configureKit();
    const SavedPreferences saved;

    const QList<GroupCase> cases{
        {"parser", [](PMTestRun& run, const QString&) { VellSelfTest::parserTests(run); }, 22, {}},
        // This process is the test binary, not the program: the one check
        // about the program's own identity cannot hold here (the full run
        // makes it).
        {"address", [](PMTestRun& run, const QString&) { VellSelfTest::addressTests(run); }, 16,
         {"own process identified from its process id: test_selftest"}},
        {"rule", [](PMTestRun& run, const QString&) { VellSelfTest::ruleTests(run); }, 30, {}},
        {"relaunch", VellSelfTest::relaunchTests, 5, {}},
        {"settings", [](PMTestRun& run, const QString&) { VellSelfTest::settingsTests(run); }, 6, {}},
    };
    for (const GroupCase& c : cases) {
        QTemporaryDir folder;
        QStringList failures;
        PMTestRun run([&failures](const QString& line, bool) {
            if (line.startsWith("FAIL  "))
                failures << line.mid(6);
        });
        c.group(run, folder.path());
        EXPECT_EQ(run.passed() + run.failed(), c.checks) << c.name;
        EXPECT_EQ(failures, c.expectedFailures) << c.name;
    }

    saved.restore();
    CRVNThemes::setDefaultID(savedDefault);
    VellSelfTest::setChildProgram({});
}

TEST(Groups, AGroupThatCannotReachItsFolderFailsItsChecksAndTheRunGoesOn)
{
    VellSelfTest::setChildProgram(QStringLiteral(PM_BINARY_DIR "/Portmoor"));
    QTemporaryDir dir;
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QStringList lines;
    PMTestRun run([&lines](const QString& line, bool) { lines << line; });
    VellSelfTest::relaunchTests(run, file.fileName() + "/pm-selftest-X");
    EXPECT_EQ(run.failed(), 5);
    EXPECT_EQ(run.passed(), 0);
    EXPECT_TRUE(lines.contains("FAIL  writer and reader processes finished (3, 3)"));
    VellSelfTest::setChildProgram({});
}
