/*
 * Tests the main window's menu bar. It checks the order of the top-level menus, the File items and
 * their shortcuts, and that the Go items switch screens both by click and by Ctrl+digit. It also
 * checks that New Rule opens the editor on an empty rule, that Pause/Resume stores the monitoring
 * preference, and that Quit ends the program through the terminate hook. Each test builds its own
 * window on the shared model and the shared monitor, so SetUp stubs the security reader and the
 * snapshot provider, and TearDown undoes what a test may leave behind in that shared state.
 */
#include "App/AppModel.h"
#include "App/VellLifecycle.h"
#include "Base/VellPrefs.h"
#include "Kit/Kit.h"
#include "Kit/Refresh.h"
#include "Look/VellThemes.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "Screens/AppMenus.h"
#include "Screens/MainWindow.h"
#include "Screens/PortmoorWindow.h"
#include "support/TestSupport.h"

#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Strips every '&' before comparing, so a title carrying a mnemonic marker still matches its plain
// text; returns null when no top-level menu has that title.
QMenu* menuTitled(QMainWindow& window, const QString& title)
{
    for (QAction* a : window.menuBar()->actions())
        if (a->text().remove(u'&') == title)
            return a->menu();
    return nullptr;
}

// Unlike menuTitled, this matches the text exactly, including ampersands and any trailing
// ellipsis; callers dereference the result without a null check.
QAction* itemTitled(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

class MenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRVNThemes::setDefaultID(VellThemes::titaniumID);
        CRVNKit::install(std::nullopt, {}, VellThemes::extras());
        // The stub returns an empty reading, so a check started with Ctrl+R finishes without
        // running the real security reading.
        AppModel::securityReader = [] { return AppModel::SecurityReading(); };
        // No store is open: a look is dropped.
        NetMonitor::shared().snapshotProvider = [] { return NetSnapshot(0); };
    }
    void TearDown() override
    {
        NetMonitor::shared().stop();
        // Waits up to 30 s for a look still in progress after stop, so it cannot land in the next
        // test.
        EXPECT_TRUE(QTest::qWaitFor([] { return !NetMonitor::shared().busy(); }, 30000));
        // The shared model outlives each test; the Go and New Rule tests leave a different screen
        // or an edited rule behind, so both are reset here.
        AppModel::shared().setEditingRule(std::nullopt);
        AppModel::shared().setScreen(Screen::dashboard);
        AppModel::securityReader = [] { return AppModel::readSecurity(); };
    }
};

} // namespace

TEST_F(MenusTest, WindowAndMenuBar)
{
    PortmoorWindow window;
    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.windowTitle(), "CRVN Portmoor");
    EXPECT_EQ(window.centralWidget()->minimumSize(), QSize(960, 640));
    window.show();
    // Once shown, the content takes its default size, which is larger than the 960x640 minimum
    // checked above.
    EXPECT_EQ(window.centralWidget()->size(), QSize(1400, 900));
    QStringList titles;
    for (QAction* a : window.menuBar()->actions())
        titles << a->text().remove(u'&');
    EXPECT_EQ(titles, (QStringList{"File", "Go", "View", "Theme", "Help"}));

    QMenu* file = menuTitled(window, "File");
    QStringList fileItems;
    for (QAction* a : file->actions())
        fileItems << (a->isSeparator() ? "-" : a->text() + " " + a->shortcut().toString());
    EXPECT_EQ(fileItems,
              (QStringList{"New Rule… Ctrl+N", "Import Rules… ", "-", "Export Everything… Ctrl+Shift+E",
                           "Export Rules… ", "Export Security Check Report… ", "-", "Quit CRVN Portmoor Ctrl+Q"}));
    EXPECT_EQ(itemTitled(file, "Quit CRVN Portmoor")->menuRole(), QAction::QuitRole);
    bool about = false;
    for (QAction* a : menuTitled(window, "Help")->actions())
        about |= a->menuRole() == QAction::AboutRole;
    EXPECT_TRUE(about);
    EXPECT_TRUE(itemTitled(menuTitled(window, "View"), "Zoom In"));
}

TEST_F(MenusTest, GoItemsAndShortcutsSwitchScreens)
{
    PortmoorWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
    QMenu* go = menuTitled(window, "Go");
    const QList<QAction*> items = go->actions();
    // Nine screen items, a separator at index 9, then the two commands at 10 and 11.
    ASSERT_EQ(items.size(), 12);
    EXPECT_TRUE(items[9]->isSeparator());
    EXPECT_EQ(items[10]->text(), "Check Mac Security Again");
    EXPECT_EQ(items[10]->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_EQ(items[11]->text(), "Pause / Resume Monitoring");
    EXPECT_TRUE(items[11]->shortcut().isEmpty());

    AppModel& model = AppModel::shared();
    for (int i = 0; i < 9; ++i) {
        const Screen screen = Screens::allCases[i];
        EXPECT_EQ(items[i]->text(), Screens::title(screen));
        EXPECT_EQ(items[i]->shortcut(), QKeySequence(QString("Ctrl+%1").arg(i + 1)));
        // Moves the model to settings when i is 0 and to dashboard otherwise, so that the item's
        // trigger has a screen to change from.
        model.setScreen(i == 0 ? Screen::settings : Screen::dashboard);
        items[i]->trigger();
        EXPECT_EQ(model.screen(), screen);
        // The same through the keyboard.
        model.setScreen(i == 0 ? Screen::settings : Screen::dashboard);
        // Qt's digit key codes are consecutive, so Key_1 + i sends Ctrl+1 through Ctrl+9; for
        // example, i = 3 sends Ctrl+4.
        QTest::keyClick(&window, Qt::Key(Qt::Key_1 + i), Qt::ControlModifier);
        EXPECT_EQ(model.screen(), screen) << i + 1;
        // Runs the pending refreshes, so the content area has caught up with the model before its
        // screen is compared.
        RefreshScheduler::flushAll();
        EXPECT_EQ(window.content()->area()->screen(), screen);
    }

    // Ctrl+R both shows the security screen and starts a check; the wait keeps that check from
    // outliving the test.
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(model.screen(), Screen::security);
    EXPECT_TRUE(model.checkingSecurity());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.checkingSecurity(); }, 30000));
}

TEST_F(MenusTest, NewRuleShowsRulesAndOpensTheEditorOnAnEmptyRule)
{
    PortmoorWindow window;
    window.show();
    itemTitled(menuTitled(window, "File"), QString::fromUtf8("New Rule…"))->trigger();
    AppModel& model = AppModel::shared();
    EXPECT_EQ(model.screen(), Screen::rules);
    ASSERT_TRUE(model.editingRule());
    EXPECT_EQ(model.editingRule()->id, 0);
    RefreshScheduler::flushAll();
    ASSERT_TRUE(window.content()->sheet());
    EXPECT_TRUE(window.content()->sheet()->isVisible());
}

TEST_F(MenusTest, PauseResumeStoresTheStateAfterTheChange)
{
    PortmoorWindow window;
    QAction* toggle = itemTitled(menuTitled(window, "Go"), "Pause / Resume Monitoring");
    NetMonitor& monitor = NetMonitor::shared();
    ASSERT_FALSE(monitor.running());
    toggle->trigger();
    EXPECT_TRUE(monitor.running());
    EXPECT_EQ(Settings::shared().value(VellPrefs::monitorKey), QVariant(true));
    toggle->trigger();
    EXPECT_FALSE(monitor.running());
    EXPECT_EQ(Settings::shared().value(VellPrefs::monitorKey), QVariant(false));
    EXPECT_FALSE(VellPrefs::monitorOn());
    // Removes the key so that later tests read the preference's default rather than the false
    // stored here.
    Settings::shared().remove(VellPrefs::monitorKey);
}

// Quit ends the program whatever closing the window would do: with "Keep
// watching" on and no tray, the window only hides when closed, and Quit must
// not ask it.
TEST_F(MenusTest, QuitEndsTheProgramAlsoWhenClosingTheWindowWouldNot)
{
    int terminated = 0;
    // For the lifetime of this scope, terminate only counts its calls, so Quit does not end the
    // test process itself.
    const TestSupport::Scoped hook(VellLifecycle::terminate, [&terminated] { ++terminated; });
    const auto keep = TestSupport::Scoped::pref(VellPrefs::keepWatchingKey, true);
    PortmoorWindow window;
    window.show();
    NetMonitor::shared().start();
    itemTitled(menuTitled(window, "File"), "Quit CRVN Portmoor")->trigger();
    // Exactly one terminate call, and the monitor started above has been stopped by the quit.
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(NetMonitor::shared().running());
}
