#pragma once

#include "App/VellDelegate.h"
#include "App/VellLifecycle.h"

#include <QPointer>

#include <functional>

class QObject;
class QWidget;

// The widget side of the program's life on the desktop: finds the main
// window, brings it back, and tells the delegate when windows close. On
// Linux there is no Dock: the accessory policy is the main window being
// gone while the tray item stays; the regular policy brings the window back.
namespace DesktopShell {

// Makes the main window when none exists (one that deletes itself on
// close, or before the first one). The start-up installs it.
extern std::function<QWidget*()> makeMainWindow;

// The visible-or-not top-level widget whose identifier (object name)
// contains "main"; none when there is none.
QWidget* mainWindow();
bool mainWindowVisible();

void setActivationPolicy(ActivationPolicy policy);
// "Open Portmoor": the regular policy, the main window shown, raised and active.
void showMainWindow();

// Calls `closing` each time a top-level window receives its close event.
// Without a tray to keep watching from, a main window that would close while
// "pm.keepWatching" is on is minimised instead, so the program keeps its
// window. The watcher belongs to the application; deleting it stops it.
QObject* watchWindowsClosing(std::function<void()> closing);

// Whether the desktop shows tray items.
bool trayAvailable();

// The delegate's desktop: these functions, the single-instance claim and the wake source.
VellDelegate::Desktop desktop(std::function<bool()> claimFirstCopy, WakeSource* wake);

} // namespace DesktopShell
