#include "App/VellLifecycle.h"

#include "App/AppModel.h"
#include "Base/VellPrefs.h"
#include "Capture/VellCommand.h"
#include "Monitor/NetMonitor.h"

#include <QCoreApplication>

namespace VellLifecycle {

std::function<void()> terminate = terminateApplication;
EndWaits endWaits;

void terminateApplication()
{
    // Leaves the loop without asking the windows: a window that only hides
    // on close must not keep the program alive.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

bool shouldQuitWhenWindowCloses()
{
    return !VellPrefs::keepWatching();
}

std::optional<ActivationPolicy> windowClosed(NetMonitor&)
{
    if (VellPrefs::keepWatching())
        return ActivationPolicy::accessory;
    return std::nullopt;
}

ActivationPolicy windowOpened()
{
    return ActivationPolicy::regular;
}

void quit(NetMonitor& monitor)
{
    monitor.stop();
    if (terminate)
        terminate();
}

void finish(NetMonitor& monitor, AppModel& model)
{
    monitor.stop();
    monitor.finishLookInFlight(endWaits.look);
    // Only now: the look's own tools were let finish.
    VellCommand::endAll();
    model.waitForSecurityCheck(endWaits.check);
}

} // namespace VellLifecycle
