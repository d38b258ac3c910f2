/*
 * Tests the screen-drawing group. Run on a scenario store, it must report all nine screens and the
 * rule editor drawn. It must leave render.sqlite as the shared store and put the model back on the
 * dashboard, while a blocked database gives one counted failure. `paintedShare` renders each
 * screen with and without its content widget and measures the pixels that differ, so a screen must
 * draw real content rather than just produce an image; each picture is also saved to disk for
 * people to look at.
 */
#include "SelfTest/Render.h"
#include "App/AppModel.h"
#include "Kit/ThemeRoot.h"
#include "Look/VellRender.h"
#include "Screens/MainWindow.h"
#include "Screens/ScreenViews.h"
#include "Security/SecurityCheck.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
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
        // `renderTests` replaces the shared store and screen, so both go back to what they were
        // before the test.
        VellStore::setShared(shared_);
        AppModel::shared().setScreen(Screen::dashboard);
    }

    // Declared before `run` so test mode is in place for the whole test and ends after the run
    // object is gone.
    const SelfTestEnvironment environment{"", SelfTestEnvironment::OnExit::restoreHooks};
    QStringList lines;
    PMTestRun run{[this](const QString& line, bool) { lines << line; }};

private:
    const std::shared_ptr<VellStore> shared_ = VellStore::shared();
};

TEST_F(RenderGroup, DrawsEveryScreenAndTheEditorFromTheScenarioStore)
{
    QTemporaryDir folder;
    // Starting from history shows the group leaves the model on the dashboard, not on whatever
    // screen it began with.
    AppModel::shared().setScreen(Screen::history);
    renderTests(run, folder.path());

    EXPECT_EQ(lines, QStringList({"== Every screen draws (off-screen, no windows)", "PASS  9 of 9 screens drawn",
                                  "PASS  the rule editor draws"}));
    ASSERT_TRUE(VellStore::shared());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("render.sqlite")));
    EXPECT_GT(VellStore::shared()->connectionCount(), 0);
    EXPECT_EQ(AppModel::shared().screen(), Screen::dashboard);
    // The scenario store's security state scores 8 of 8.
    EXPECT_EQ(SecurityCheck::score(AppModel::shared().security()), (SecurityCheck::Score{8, 8}));
}

TEST_F(RenderGroup, AStoreThatCannotOpenIsOneCountedFailure)
{
    QTemporaryDir folder;
    // A folder named render.sqlite stops the store from opening.
    ASSERT_TRUE(QDir(folder.path()).mkdir("render.sqlite"));
    renderTests(run, folder.path());

    EXPECT_EQ(lines, QStringList({"== Every screen draws (off-screen, no windows)", "FAIL  store"}));
    EXPECT_EQ(run.failed(), 1);
    EXPECT_EQ(run.passed(), 0);
}

} // namespace

namespace {

// For people to look at: each picture the group draws.
void keep(const QImage& image, const QString& name)
{
    // `savePNG` returns an optional error message, empty on success.
    const auto error = VellRender::savePNG(image, QStringLiteral(PM_BINARY_DIR "/pictures/selftest/") + name);
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
}

// The share of the screen's own area whose pixels change when the screen's
// widget is left out: a blank screen, or a line in place of a screen that
// is not built, changes well under 1 %; a drawn screen a quarter or more.
double paintedShare(Screen screen)
{
    // The screen is chosen before the window is built, so the new `MainWindow` shows it.
    AppModel::shared().setScreen(screen);
    MainWindow* window = nullptr;
    // The factory hands the window to `root`, and `window` keeps a pointer to it for reading its
    // content widget after rendering.
    CRVNThemeRoot root([&window] { return window = new MainWindow; });
    const QImage with = VellRender::picture(&root, RenderCheck::windowWidth);
    keep(with, QStringLiteral("screen-%1.png").arg(Screens::id(screen)));
    QWidget* content = window->area()->screenWidget();
    // A missing widget, or a notice in place of an unbuilt screen, counts as nothing drawn.
    if (!content || qobject_cast<ScreenNotice*>(content))
        return 0;
    // The content's rectangle in `root` coordinates, matching the image's pixels.
    const QRect box(content->mapTo(&root, QPoint(0, 0)), content->size());
    content->hide();
    // Starts transparent, so any pixel the hidden widget had painted differs from `with`.
    QImage without(with.size(), with.format());
    without.fill(Qt::transparent);
    root.render(&without);

    qint64 changed = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            changed += with.pixel(x, y) != without.pixel(x, y);
    // E.g. a 100 × 50 box with 1500 changed pixels gives 0.3; the `max` keeps an empty box from
    // dividing by zero.
    return double(changed) / std::max<qint64>(1, qint64(box.width()) * box.height());
}

} // namespace

// The group only asks for an image of some size; here every screen and the
// editor must draw their own content.
TEST_F(RenderGroup, EveryScreenAndTheEditorDrawTheirOwnContent)
{
    QTemporaryDir folder;
    // Running the group first leaves the scenario store shared, so the screens below draw its
    // data.
    renderTests(run, folder.path());
    for (const Screen s : Screens::allCases)
        EXPECT_GT(paintedShare(s), 0.05) << Screens::id(s).toStdString();

    // A block rule on an IPv6 range, to draw the editor with a host filled in.
    Rule rule;
    rule.host = QStringLiteral("2001:db8:9::/48");
    rule.action = RuleAction::block;
    std::unique_ptr<QWidget> editor(ScreenViews::ruleEditor(rule));
    // The editor must be built, not replaced by a notice.
    EXPECT_FALSE(qobject_cast<ScreenNotice*>(editor.get()));
    keep(RenderCheck::ruleEditor(rule), QStringLiteral("rule-editor.png"));
}
