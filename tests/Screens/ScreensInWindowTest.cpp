/*
 * Builds the main window twice on one model and monitor, once with the Alerts screen chosen and
 * once with History, after two looks three seconds apart have been recorded. Each pass checks that
 * the matching screen was built inside the window and saves its picture.
 */
#include "WindowFixture.h"

#include "Kit/ThemeRoot.h"
#include "Look/VellRender.h"
#include "Screens/AlertsView.h"
#include "Screens/HistoryView.h"

// The main window builds the Alerts and History screens when they are
// chosen, on history and alerts the monitor itself recorded.
TEST_F(WindowTest, AlertsAndHistoryInTheWindow)
{
    look(noon - 3, {{"Browser", "93.184.216.34", 1000, 500}, {"Mail", "198.51.100.25", 1000, 200}});
    look(noon, {{"Browser", "93.184.216.34", 910000, 125000},
                {"Mail", "198.51.100.25", 40000, 9000},
                {"Updater", "203.0.113.80", 5000, 1000}});
    store->changed();

    model.setScreen(Screen::alerts);
    {
        // Each window lives in its own block, so the Alerts window is destroyed before the History
        // one is built.
        CRVNThemeRoot root([&] { return new MainWindow(model, monitor, store.get()); });
        const QImage image = VellRender::picture(&root, 1400);
        ASSERT_NE(root.findChild<AlertsView*>(), nullptr);
        EXPECT_FALSE(root.findChild<AlertsView*>()->rows().isEmpty()); // Updater is new
        // A successful save returns no error, so the optional result must be empty.
        EXPECT_FALSE(VellRender::savePNG(image, PM_BINARY_DIR "/pictures/screens/window-alerts.png"));
    }
    model.setScreen(Screen::history);
    {
        CRVNThemeRoot root([&] { return new MainWindow(model, monitor, store.get()); });
        const QImage image = VellRender::picture(&root, 1400);
        ASSERT_NE(root.findChild<HistoryView*>(), nullptr);
        EXPECT_FALSE(VellRender::savePNG(image, PM_BINARY_DIR "/pictures/screens/window-history.png"));
    }
}
