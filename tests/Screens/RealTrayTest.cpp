#include "Look/VellRender.h"
#include "Monitor/NetMonitor.h"
#include "Screens/MenuBarItem.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// The tray item on an X server with a tray host: the parent test starts a
// private Xvfb and the small tray host trayer, and runs this same test in a
// child process on them.
namespace {

// The small tray host from Debian, on the child's display.
QString trayHost()
{
    return QStandardPaths::findExecutable("trayer");
}

void runWithTray()
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(trayHost(), {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "120", "--height",
                            "28", "--transparent", "false", "--SetDockType", "true"});
    ASSERT_TRUE(host.waitForStarted(30000));
    const auto stopHost = qScopeGuard([&] {
        host.terminate();
        host.waitForFinished(5000);
    });
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        << "the tray host did not come up";

    QTemporaryDir dir;
    auto store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
    VellStore::setShared(store);
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    for (int i = 0; i < 4; ++i)
        store->recordConnection(i < 3 ? "com.example.chat" : "com.example.mail", NetProto::tcp,
                                {QString("192.0.2.%1").arg(i + 1), 443}, std::nullopt, "", "", now, 1, 1);

    NetMonitor monitor;
    monitor.snapshotProvider = [] { return NetSnapshot(); };
    monitor.start();
    MenuBarItem item(monitor, [] {});
    ASSERT_TRUE(item.tray()->isVisible());
    // The host has docked the icon once it has a place on the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.tray()->geometry().isValid(); }, 10000));
    const QRect icon = item.tray()->geometry();

    // A popup whose pointer grab races the tray host's own start closes at once
    // on a busy machine; opening it again is what a user's second click does.
    bool exposed = false;
    for (int attempt = 0; attempt < 5 && !exposed; ++attempt) {
        if (!item.menu()->isVisible())
            item.menu()->popup(icon.bottomLeft() + QPoint(0, 4));
        exposed = QTest::qWaitForWindowExposed(item.menu(), 2000);
    }
    ASSERT_TRUE(exposed);
    QTest::qWait(200);
    ASSERT_GE(item.entries().size(), 3);
    EXPECT_EQ(item.entries()[2].title, "Today: 4 connections from 2 apps");

    const QImage shot = item.menu()->screen()->grabWindow(0).toImage();
    const auto error = VellRender::savePNG(shot.copy(QRect(0, 0, 700, 320)),
                                           QStringLiteral(PM_BINARY_DIR "/pictures/menubar/tray-with-menu.png"));
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
    item.menu()->hide();

    // The docked icon follows the monitor: watching, alerts waiting, paused.
    // Grabbed from the screen and enlarged side by side for people to look at.
    // The panel around the icon too, so a badly placed icon would show.
    const QRect around = icon.adjusted(-4, -4, 4, 4);
    QImage strip(around.width() * 3 * 8, around.height() * 8, QImage::Format_RGB32);
    QPainter p(&strip);
    const std::function<void()> steps[] = {[] {}, [&] { monitor.setOpenAlerts(2); }, [&] { monitor.stop(); }};
    const char* const tips[] = {"watching", "alerts waiting", "paused"};
    for (int i = 0; i < 3; ++i) {
        steps[i]();
        EXPECT_TRUE(item.tray()->toolTip().endsWith(QLatin1String(tips[i])));
        QTest::qWait(300);
        const QImage grabbed = item.menu()->screen()->grabWindow(0).toImage().copy(around);
        p.drawImage(QRect(i * around.width() * 8, 0, around.width() * 8, around.height() * 8), grabbed);
    }
    p.end();
    const auto saved = VellRender::savePNG(strip, QStringLiteral(PM_BINARY_DIR "/pictures/menubar/tray-states.png"));
    EXPECT_FALSE(saved) << saved.value_or(QString()).toStdString();
    VellStore::setShared(nullptr);
}

} // namespace

TEST(RealTray, IconDocksAndItsMenuShowsTodaysCounts)
{
    if (qEnvironmentVariableIsSet(TestSupport::xvfbChildFlag)) {
        runWithTray();
        return;
    }
    if (trayHost().isEmpty())
        GTEST_SKIP() << "trayer is not installed (Debian package trayer): the tray test needs a tray host";
    TestSupport::runInXvfb("RealTray.*", "800x600x24");
}
