#pragma once

class NetMonitor;
class QMainWindow;
class QMenu;
class QString;

// The commands of the menu bar, each one call of the model or the monitor.
// The tray menu uses the same ones.
namespace AppCommands {
// Shows the Rules screen and opens the editor on a new rule.
void newRule();
// Shows the Security Check screen and runs the check again.
void checkSecurityAgain();
// Stops a running monitor or starts a stopped one, and stores the state it
// ends in as the monitoring preference for the next start.
void pauseOrResume(NetMonitor& monitor);
// The same for the application's monitor.
void pauseOrResume();
// Stops the monitor and ends the application.
void quit();
} // namespace AppCommands

// The main window's menu bar: File, Go, View (zoom), Theme and Help. There is
// no application menu on Linux, so Quit sits in File and About in Help, with
// the roles that move them to the application menu on macOS.
namespace AppMenus {
void build(QMainWindow* window);
// The "Go" menu's items: the nine screens with Ctrl+1 to Ctrl+9, then
// "Check Mac Security Again" and "Pause / Resume Monitoring".
void addGoItems(QMenu* go);
} // namespace AppMenus
