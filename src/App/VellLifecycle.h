#pragma once

#include <chrono>
#include <functional>
#include <optional>

class AppModel;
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
// (on its next turn), after which the program ends through finish().
extern std::function<void()> terminate;
void terminateApplication();

// Stops the monitor, then calls the terminate hook.
void quit(NetMonitor& monitor);

// How long the end of the program waits for the look under way (well under a
// second, unless a tool of it hangs until its time-out) and for the Security
// Check once its tools are ended (it comes back at once). Past that it ends
// without them: a thread held by a hung tool or in the kernel must not keep
// the program from ending.
struct EndWaits {
    std::chrono::milliseconds look{10000};
    std::chrono::milliseconds check{2000};
};
extern EndWaits endWaits;

// Runs once the main event loop has ended, before the application object
// goes, however the program was asked to end. The monitor is stopped and the
// look under way is taken in and saved; then every tool still running is
// ended and none starts afterwards; then the Security Check is let come back
// from its thread, so that no thread is still inside its work when the
// process exits. No event is delivered meanwhile: a second request to end
// cannot cut it short.
void finish(NetMonitor& monitor, AppModel& model);

} // namespace VellLifecycle
