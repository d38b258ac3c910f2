/*
 * Checks that the four file questions (save, folder, open, chooseApp) answer std::nullopt unless a
 * panel callback is installed, and that with the runtime in testing mode installed callbacks are
 * never called. With testing off, each call is passed to its callback and the callback's answer
 * comes back unchanged. The static FilePanels::panels and the testing flag are reset after each
 * test. A last check pins the filter strings built for file types.
 */
#include "Store/FilePanels.h"
#include "Base/VellRuntime.h"

#include "Capture/NetPrinters.h"

#include <gtest/gtest.h>

namespace {

using FilePanels::FileType;

class FilePanelsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Clearing the static panels matters: the lambdas installed below capture this test's
        // locals by reference, and any later call through them would reach variables that no
        // longer exist.
        FilePanels::panels = {};
        VellRuntime::setTesting(false);
    }
};

TEST_F(FilePanelsTest, WithoutInstalledPanelsEveryQuestionGetsNoChoice)
{
    EXPECT_EQ(FilePanels::save(QStringLiteral("x.csv"), {FileType::csv}), std::nullopt);
    EXPECT_EQ(FilePanels::folder(QStringLiteral("m")), std::nullopt);
    EXPECT_EQ(FilePanels::open({FileType::rules}, QStringLiteral("m")), std::nullopt);
    EXPECT_EQ(FilePanels::chooseApp(), std::nullopt);
}

TEST_F(FilePanelsTest, InstalledPanelsAnswerUnlessTesting)
{
    // Counts callback calls. The testing block proves none ran (stays 0), and the live block
    // proves all four ran once each (reaches 4).
    int shown = 0;
    QString askedName;
    FilePanels::panels.save = [&](const QString& name, const QList<FileType>&) {
        ++shown;
        askedName = name;
        return std::optional<QString>(QStringLiteral("/tmp/a.csv"));
    };
    FilePanels::panels.folder = [&](const QString&) {
        ++shown;
        return std::optional<QString>(QStringLiteral("/tmp"));
    };
    FilePanels::panels.open = [&](const QList<FileType>&, const QString&) {
        ++shown;
        return std::optional<QString>(QStringLiteral("/tmp/r.pmrules"));
    };
    FilePanels::panels.chooseApp = [&] {
        ++shown;
        return std::optional<QString>(QStringLiteral("/usr/bin/app"));
    };

    // With testing on, installed panels are bypassed and each question answers no choice, just as
    // when none are installed.
    VellRuntime::setTesting(true);
    EXPECT_EQ(FilePanels::save(QStringLiteral("x.csv"), {FileType::csv}), std::nullopt);
    EXPECT_EQ(FilePanels::folder(QStringLiteral("m")), std::nullopt);
    EXPECT_EQ(FilePanels::open({FileType::rules}, QStringLiteral("m")), std::nullopt);
    EXPECT_EQ(FilePanels::chooseApp(), std::nullopt);
    EXPECT_EQ(shown, 0);

    VellRuntime::setTesting(false);
    EXPECT_EQ(FilePanels::save(QStringLiteral("x.csv"), {FileType::csv}), QStringLiteral("/tmp/a.csv"));
    // The suggested file name reaches the save callback as given.
    EXPECT_EQ(askedName, QStringLiteral("x.csv"));
    EXPECT_EQ(FilePanels::folder(QStringLiteral("m")), QStringLiteral("/tmp"));
    EXPECT_EQ(FilePanels::open({FileType::rules}, QStringLiteral("m")), QStringLiteral("/tmp/r.pmrules"));
    EXPECT_EQ(FilePanels::chooseApp(), QStringLiteral("/usr/bin/app"));
    EXPECT_EQ(shown, 4);
}

TEST_F(FilePanelsTest, NameFiltersNameTheRulesFileType)
{
    EXPECT_EQ(FilePanels::nameFilters({FileType::rules, FileType::json}),
              (QStringList{"CRVN Portmoor rules (*.pmrules)", "JSON (*.json)"}));
}

} // namespace
