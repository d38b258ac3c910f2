#pragma once

#include <functional>
#include <optional>

class NetMonitor;

// How the program is present on the desktop: `regular` with its window,
// `accessory` with no window, monitoring on from the menu-bar (tray) item.
enum class ActivationPolicy { regular, accessory };

// The window-close and quit policy.
namespace VellLifecycle {

// Read when the last window has closed: quit exactly when "pm.keepWatching" is off.
bool shouldQuitWhenWindowCloses();
// After the main window has gone: accessory while "pm.keepWatching" is on,
// else none. The monitor keeps running either way.
std::optional<ActivationPolicy> windowClosed(NetMonitor& monitor);
// The policy the menu-bar item's Open and alert items bring back.
ActivationPolicy windowOpened();

// Ends the program. Replaceable; by default it leaves the main event loop
// (on its next turn), after which the monitor is stopped.
extern std::function<void()> terminate;
void terminateApplication();

// Stops the monitor, then calls the terminate hook.
void quit(NetMonitor& monitor);

} // namespace VellLifecycle
