/*
 * Builds the main window's menu bar and holds the commands its items call. Each command looks up
 * the shared model or monitor only when it runs, so the menus keep no state of their own. build
 * adds File, Go, View, Theme and Help in that order. The Go menu numbers its Ctrl shortcuts from
 * the order of Screens::allCases, and Quit and About carry menu roles so the platform can move
 * them.
 */
#include "Screens/AppMenus.h"

#include "App/AppModel.h"
#include "App/MenuBarSummary.h"
#include "App/VellLifecycle.h"
#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Kit/About.h"
#include "Kit/Controls.h"
#include "Kit/HelpCommands.h"
#include "Kit/KitHost.h"
#include "Kit/ThemeRoot.h"
#include "Kit/ZoomHost.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>

namespace AppCommands {

void newRule()
{
    // Switches to the Rules screen first, then gives the model a default-constructed Rule as the
    // draft for the editor.
    AppModel& model = AppModel::shared();
    model.setScreen(Screen::rules);
    model.newRule(Rule());
}

void checkSecurityAgain()
{
    AppModel& model = AppModel::shared();
    model.setScreen(Screen::security);
    model.refreshSecurity();
}

void pauseOrResume()
{
    // Forwards the shared monitor, so the tray and tests can pass their own monitor to the
    // overload below.
    pauseOrResume(NetMonitor::shared());
}

void pauseOrResume(NetMonitor& monitor)
{
    // The menu-bar item's command: one place stores the state read after the change.
    MenuBarMenu::pauseOrResume(monitor);
}

void quit()
{
    // Not QCoreApplication::quit(), which asks the windows first: with "Keep
    // watching" on and no tray the main window refuses to close, and Quit
    // would only have stopped monitoring.
    VellLifecycle::quit(NetMonitor::shared());
}

} // namespace AppCommands

namespace AppMenus {

void addGoItems(QMenu* go)
{
    // number++ yields its value before the increment, so the first screen gets Qt::Key_0 + 1
    // (Ctrl+1), the second Ctrl+2, and so on. Each lambda captures its own screen by value.
    int number = 1;
    for (Screen screen : Screens::allCases) {
        QAction* item = go->addAction(cvMenuText(Screens::title(screen)),
                                      [screen] { AppModel::shared().setScreen(screen); });
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + number++)));
    }
    go->addSeparator();
    QAction* check = go->addAction(QObject::tr("Check Mac Security Again"), &AppCommands::checkSecurityAgain);
    check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // A lambda is needed because pauseOrResume is overloaded, so taking
    // &AppCommands::pauseOrResume would not pick one form.
    go->addAction(QObject::tr("Pause / Resume Monitoring"), [] { AppCommands::pauseOrResume(); });
}

void build(QMainWindow* window)
{
    QMenuBar* bar = window->menuBar();

    QMenu* file = bar->addMenu(QObject::tr("&File"));
    QAction* newRule = file->addAction(QObject::tr("New Rule…"), &AppCommands::newRule);
    newRule->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    file->addAction(QObject::tr("Import Rules…"), [] { AppModel::shared().importRules(); });
    file->addSeparator();
    QAction* everything = file->addAction(QObject::tr("Export Everything…"),
                                          [] { AppModel::shared().exportEverything(); });
    everything->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    file->addAction(QObject::tr("Export Rules…"), [] { AppModel::shared().exportRules(); });
    file->addAction(QObject::tr("Export Security Check Report…"), [] { AppModel::shared().exportSecurityReport(); });
    file->addSeparator();
    QAction* quit = file->addAction(cvMenuText(QObject::tr("Quit %1").arg(VellInfo::appName)), &AppCommands::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // With QuitRole, Qt on macOS moves this item into the application menu. On other platforms it
    // stays at the end of File.
    quit->setMenuRole(QAction::QuitRole);

    addGoItems(bar->addMenu(QObject::tr("&Go")));
    CVZoomCommands::addTo(bar->addMenu(QObject::tr("&View")));
    bar->addMenu(CRVNThemeCommands::makeMenu(window));
    // No application menu on Linux: About goes last in Help.
    QMenu* help = CRVNHelpCommands::makeMenu(window);
    help->addSeparator();
    QAction* about = help->addAction(cvMenuText(QObject::tr("About %1").arg(CRVNKitHost::appName())),
                                     [] { CRVNAbout::show(); });
    // AboutRole does the same for About on macOS. Elsewhere the item stays last in Help, after the
    // separator.
    about->setMenuRole(QAction::AboutRole);
    bar->addMenu(help);
}

} // namespace AppMenus
