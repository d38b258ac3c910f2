/*
 * Tests the desktop shell helpers against real Qt widgets. They cover which visible window counts
 * as the main one, and reporting of window closes through a watcher object. They also cover
 * keeping the main window minimized instead of closed when there is no tray and watching stays on,
 * and bringing a main window back or making one. The fixture installs the close watcher before
 * each test. Afterwards it deletes the watcher, clears the window factory and turns keep-watching
 * back on.
 */
#include "Screens/DesktopShell.h"
#include "Base/VellPrefs.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

class Shell : public ::testing::Test {
protected:
    // Windows are recognised by object name, so the fixture names these "main" and "help". The
    // unique_ptr lets a test destroy the main window midway.
    std::unique_ptr<QWidget> main = std::make_unique<QWidget>();
    std::unique_ptr<QWidget> help = std::make_unique<QWidget>();
    QStringList closed;
    QObject* watcher = nullptr;

    void SetUp() override
    {
        main->setObjectName("main");
        help->setObjectName("help");
        // Each reported close appends one entry, so tests count closes by the list's size.
        watcher = DesktopShell::watchWindowsClosing([this] { closed.append("closing"); });
    }
    void TearDown() override
    {
        delete watcher;
        DesktopShell::makeMainWindow = nullptr;
        VellPrefs::setKeepWatching(true);
    }
};

} // namespace

TEST_F(Shell, OnlyAVisibleWindowNamedMainCounts)
{
    EXPECT_FALSE(DesktopShell::mainWindowVisible());
    help->show();
    QWidget unnamed;
    unnamed.show();
    // A visible window named help and a visible unnamed one must not count as the main window.
    EXPECT_FALSE(DesktopShell::mainWindowVisible());
    main->show();
    EXPECT_TRUE(DesktopShell::mainWindowVisible());
    EXPECT_EQ(DesktopShell::mainWindow(), main.get());
    main->hide();
    EXPECT_FALSE(DesktopShell::mainWindowVisible());
}

TEST_F(Shell, ClosingWindowsIsReported)
{
    help->show();
    EXPECT_TRUE(help->close());
    EXPECT_EQ(closed, QStringList{"closing"});
    // A menu closing is no window closing.
    QMenu menu;
    menu.addAction("x");
    menu.popup(QPoint(10, 10));
    menu.close();
    EXPECT_EQ(closed.size(), 1);

    // With keep-watching off, the main window really closes and the close is reported.
    VellPrefs::setKeepWatching(false);
    main->show();
    EXPECT_TRUE(main->close());
    EXPECT_EQ(closed.size(), 2);
}

TEST_F(Shell, WithoutATrayTheMainWindowStaysWhileKeepingWatch)
{
    // The test environment must have no system tray. Closing is then refused: close returns false,
    // the window stays visible but minimized, and nothing is reported.
    ASSERT_FALSE(DesktopShell::trayAvailable());
    main->show();
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isMinimized());
    EXPECT_TRUE(closed.isEmpty());
}

TEST_F(Shell, OpeningBringsTheMainWindowBack)
{
    main->show();
    main->hide();
    DesktopShell::showMainWindow();
    EXPECT_TRUE(main->isVisible());

    // No main window left: one is made.
    main.reset();
    QWidget* made = nullptr;
    DesktopShell::makeMainWindow = [&] {
        made = new QWidget;
        made->setObjectName("main");
        return made;
    };
    // Changing the activation policy must not build a window by itself. Only showMainWindow calls
    // the factory when no main window exists.
    DesktopShell::setActivationPolicy(ActivationPolicy::accessory);
    EXPECT_FALSE(made);
    DesktopShell::showMainWindow();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isVisible());
    // The made window belongs to the test and is deleted here.
    delete made;
}
