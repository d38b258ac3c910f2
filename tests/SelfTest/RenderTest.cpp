#include "App/AppModel.h"
#include "Kit/ThemeRoot.h"
#include "Look/VellRender.h"
#include "Screens/MainWindow.h"
#include "Screens/ScreenViews.h"
#include "Security/SecurityCheck.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/Render.h"
#include "SelfTest/SelfTestEnvironment.h"
#include "SelfTest/VellSelfTest.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace VellSelfTest;

namespace {

class RenderGroup : public ::testing::Test {
protected:
    void SetUp() override { configureKit(); }
    void TearDown() override
    {
        VellStore::setShared(shared_);
        AppModel::shared().setScreen(Screen::dashboard);
    }

    const SelfTestEnvironment environment{"", SelfTestEnvironment::OnExit::restoreHooks};
    QStringList lines;
    PMTestRun run{[this](const QString& line, bool) { lines << line; }};

private:
    const std::shared_ptr<VellStore> shared_ = VellStore::shared();
};

TEST_F(RenderGroup, DrawsEveryScreenAndTheEditorFromTheScenarioStore)
{
    QTemporaryDir folder;
    AppModel::shared().setScreen(Screen::history);
    renderTests(run, folder.path());

    EXPECT_EQ(lines, QStringList({"== Every screen draws (off-screen, no windows)", "PASS  9 of 9 screens drawn",
                                  "PASS  the rule editor draws"}));
    ASSERT_TRUE(VellStore::shared());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("render.sqlite")));
    EXPECT_GT(VellStore::shared()->connectionCount(), 0);
    EXPECT_EQ(AppModel::shared().screen(), Screen::dashboard);
    EXPECT_EQ(SecurityCheck::score(AppModel::shared().security()), (SecurityCheck::Score{8, 8}));
}

TEST_F(RenderGroup, AStoreThatCannotOpenIsOneCountedFailure)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("render.sqlite"));
    renderTests(run, folder.path());

    EXPECT_EQ(lines, QStringList({"== Every screen draws (off-screen, no windows)", "FAIL  store"}));
    EXPECT_EQ(run.failed(), 1);
    EXPECT_EQ(run.passed(), 0);
}

} // namespace
