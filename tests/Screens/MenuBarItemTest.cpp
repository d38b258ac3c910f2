/*
 * Tests the menu bar item against a real monitor and a temporary store. The fixture records three
 * connections from two apps and one new-app alert. It counts how often the window opener and the
 * terminate hook are called, and restores the hook, monitor setting, screen and shared store
 * afterwards. The tests check that the menu is built only when it is about to show and that each
 * item opens, pauses, resumes or quits as labelled. They also check that the commands remain with
 * no store, and that the item stays hidden without a system tray.
 */
#include "Screens/MenuBarItem.h"
#include "App/AppModel.h"
#include "App/VellLifecycle.h"
#include "Base/VellPrefs.h"
#include "Look/VellMenuIcon.h"
#include "Look/VellRender.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Flattens a menu to its item texts, with separators as ---, so a whole menu compares as one list.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

// Returns the first item with exactly this text, or fails the test and returns null; the text
// keeps Qt's && escape for a literal ampersand.
QAction* action(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
}

class MenuBar : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, and members are built in declaration order, so the database path lands
    // inside the temporary directory.
    std::shared_ptr<VellStore> store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
    NetMonitor monitor;
    int opened = 0;
    int terminated = 0;

    void SetUp() override
    {
        VellStore::setShared(store);
        monitor.snapshotProvider = [] { return NetSnapshot(); };
        // Quit then counts here instead of ending the test process.
        VellLifecycle::terminate = [this] { ++terminated; };
        // Connections are timestamped now so they count as today. Chat over TCP and over UDP to
        // the same address makes two connections but one app, which gives 3 connections from 2
        // apps.
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        store->recordConnection("com.example.chat", NetProto::tcp, {"192.0.2.1", 443}, std::nullopt, "", "", now, 1, 1);
        store->recordConnection("com.example.chat", NetProto::udp, {"192.0.2.1", 443}, std::nullopt, "", "", now, 1, 1);
        store->recordConnection("com.example.mail", NetProto::tcp, {"192.0.2.2", 993}, std::nullopt, "", "", now, 1, 1);
        // An app name with an ampersand, to see it escaped in the menu.
        VellAlert alert;
        alert.kind = AlertKind::newApp;
        alert.appKey = "com.example.chat";
        alert.appName = "Chat & Co";
        alert.remote = "chat.example:443";
        store->addAlert(alert);
    }
    void TearDown() override
    {
        monitor.stop();
        VellLifecycle::terminate = VellLifecycle::terminateApplication;
        Settings::shared().remove(VellPrefs::monitorKey);
        // An alert item switches the shared model's screen, so it goes back to the dashboard.
        AppModel::shared().setScreen(Screen::dashboard);
        VellStore::setShared(nullptr);
    }
};

} // namespace

TEST_F(MenuBar, MenuIsMadeWhenItOpens)
{
    MenuBarItem item(monitor, [this] { ++opened; });
    // Looks published while the menu is closed read nothing.
    monitor.start();
    Q_EMIT monitor.liveChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(item.entries().isEmpty());
    EXPECT_TRUE(item.menu()->actions().isEmpty());

    // The live line reads 0 connections because the monitor's snapshots are empty; the fourth
    // entry's title is taken from the item itself.
    Q_EMIT item.menu()->aboutToShow();
    EXPECT_EQ(texts(item.menu()),
              (QStringList{"CRVN Portmoor", QString::fromUtf8("Monitoring \u00b7 0 connections right now"),
                           "Today: 3 connections from 2 apps", item.entries()[3].title, "---",
                           "New apps connecting:", QString::fromUtf8("\u26a0\ufe0e Chat && Co \u2014 chat.example:443"),
                           "---", "Open Portmoor", "Pause Monitoring", "---", "Quit CRVN Portmoor"}));
    EXPECT_FALSE(action(item.menu(), "Today: 3 connections from 2 apps")->isEnabled());
    EXPECT_EQ(action(item.menu(), "Open Portmoor")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(action(item.menu(), "Quit CRVN Portmoor")->shortcut(), QKeySequence("Ctrl+Q"));

    // Grabs the menu as drawn and saves it among the build tree's pictures; a failed save fails
    // the test.
    const QImage picture = item.menu()->grab().toImage();
    const auto error = VellRender::savePNG(picture, QStringLiteral(PM_BINARY_DIR "/pictures/menubar/menu.png"));
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
}

TEST_F(MenuBar, ItemsDoWhatTheySay)
{
    MenuBarItem item(monitor, [this] { ++opened; });
    monitor.start();
    // The tooltip follows the monitor: watching while running, then alerts once open alerts are
    // set.
    EXPECT_EQ(item.tray()->toolTip(), VellMenuIcon::description(VellMenuIcon::State::watching));
    monitor.setOpenAlerts(2);
    EXPECT_EQ(item.tray()->toolTip(), VellMenuIcon::description(VellMenuIcon::State::alerts));

    Q_EMIT item.menu()->aboutToShow();
    // The alert line opens the window and also switches the shared model to the alerts screen.
    action(item.menu(), QString::fromUtf8("\u26a0\ufe0e Chat && Co \u2014 chat.example:443"))->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(AppModel::shared().screen(), Screen::alerts);
    action(item.menu(), "Open Portmoor")->trigger();
    EXPECT_EQ(opened, 2);

    // Pause stops the monitor and stores monitoring as off; the rebuilt menu reads Monitoring
    // paused and offers Resume, which undoes both.
    action(item.menu(), "Pause Monitoring")->trigger();
    EXPECT_FALSE(monitor.running());
    EXPECT_FALSE(VellPrefs::monitorOn());
    EXPECT_EQ(item.tray()->toolTip(), VellMenuIcon::description(VellMenuIcon::State::paused));
    Q_EMIT item.menu()->aboutToShow();
    EXPECT_EQ(item.entries()[1].title, "Monitoring paused");
    action(item.menu(), "Resume Monitoring")->trigger();
    EXPECT_TRUE(monitor.running());
    EXPECT_TRUE(VellPrefs::monitorOn());

    // Quit both stops the monitor and calls terminate once.
    action(item.menu(), "Quit CRVN Portmoor")->trigger();
    EXPECT_FALSE(monitor.running());
    EXPECT_EQ(terminated, 1);
}

TEST_F(MenuBar, WithoutAStoreTheCommandsStay)
{
    // With no shared store the third line becomes the no-store text and the alert line is left
    // out, while Open and Quit remain.
    VellStore::setShared(nullptr);
    MenuBarItem item(monitor, [this] { ++opened; });
    Q_EMIT item.menu()->aboutToShow();
    const QStringList shown = texts(item.menu());
    EXPECT_EQ(shown[2], MenuBarMenu::noStoreLine);
    EXPECT_FALSE(shown.contains("No new-app alerts waiting"));
    EXPECT_TRUE(shown.contains("Open Portmoor"));
    EXPECT_TRUE(shown.contains("Quit CRVN Portmoor"));
}

TEST_F(MenuBar, NoTrayMeansNoItem)
{
    // The offscreen platform has no tray: the item stays hidden and nothing is said.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    MenuBarItem item(monitor, [] {});
    // tray() still answers an object; it is just never shown.
    EXPECT_FALSE(item.tray()->isVisible());
}
