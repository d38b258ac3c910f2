#include "Screens/DesktopSession.h"

#include "App/AppModel.h"
#include "App/VellNotificationHandler.h"
#include "Monitor/NetMonitor.h"
#include "Screens/AppMenus.h"
#include "Screens/DesktopShell.h"
#include "Screens/MenuBarItem.h"

#include <QApplication>

DesktopSession::DesktopSession() : delegate_(DesktopShell::desktop([this] { return guard_.claim(); }, &wake_))
{
    // A logout, a service manager, a terminal's Ctrl+C or hang-up: what the
    // Quit command does, the look under way and the tools included.
    QObject::connect(&quitSignals_, &QuitSignals::received, &guard_, [] { AppCommands::quit(); });
}

DesktopSession::~DesktopSession() = default;

bool DesktopSession::firstCopy()
{
    return guard_.claim();
}

void DesktopSession::launch()
{
    // A later copy, a notification and the tray all bring the same window back.
    QObject::connect(&guard_, &InstanceGuard::activationRequested, &guard_, DesktopShell::showMainWindow);
    VellNotificationHandler::activate = DesktopShell::showMainWindow;

    // The delegate decides about the last window at the moment it closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &guard_, [this] {
        if (delegate_.shouldTerminateAfterLastWindowClosed())
            VellLifecycle::terminateApplication();
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &guard_, [this] {
        delegate_.willTerminate();
        VellLifecycle::finish(NetMonitor::shared(), AppModel::shared());
    });

    if (!delegate_.launch())
        return;
    tray_ = std::make_unique<MenuBarItem>(NetMonitor::shared(), DesktopShell::showMainWindow);
}
