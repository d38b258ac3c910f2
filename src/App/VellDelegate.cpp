/*
 * Runs the program's desktop side. A second copy makes launch stop at once. Otherwise launch sets
 * up notifications, alert toasts, monitoring, two repeating model jobs, watching for windows that
 * close, the login-item preference and handling of wake-ups. Everything desktop-specific arrives
 * through the Desktop hooks, and each is checked before use. When a window starts closing, a
 * delayed check decides on menu-bar mode.
 */
#include "App/VellDelegate.h"

#include "App/AppModel.h"
#include "App/LoginItem.h"
#include "Base/VellPrefs.h"
#include "Monitor/NetMonitor.h"
#include "Monitor/VellNotifier.h"
#include "Platform/WakeSource.h"

#include <QTimer>

namespace {

// The timer is owned by owner and deleted with it. It calls the job on the shared model at each
// interval. Its first tick comes only after a full interval, which is why launch also runs each
// job once itself.
QTimer* repeating(QObject* owner, int intervalMs, void (AppModel::*job)())
{
    auto* timer = new QTimer(owner);
    // The jobs have fixed intervals: no coalescing with other timers.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, owner, [job] { (AppModel::shared().*job)(); });
    timer->start();
    return timer;
}

} // namespace

VellDelegate::VellDelegate(Desktop desktop, QObject* parent)
    : QObject(parent), desktop_(std::move(desktop)), notes_(AppModel::shared())
{
}

VellDelegate::~VellDelegate() = default;

bool VellDelegate::launch()
{
    // An empty claimFirstCopy hook counts as the only copy. A refused claim ends the program
    // before anything is set up.
    if (desktop_.claimFirstCopy && !desktop_.claimFirstCopy()) {
        if (VellLifecycle::terminate)
            VellLifecycle::terminate();
        return false;
    }

    VellNotifier::setUp(notes_.handler());
    if (VellPrefs::notifyOn())
        VellNotifier::requestPermission();

    NetMonitor& monitor = NetMonitor::shared();
    // Only these three alert kinds raise a toast; any other kind gets none.
    monitor.engine().onAlert = [](const VellAlert& alert) {
        if (alert.kind == AlertKind::newApp || alert.kind == AlertKind::suspicious ||
            alert.kind == AlertKind::blockPending)
            AppModel::shared().setToast(alert);
    };
    if (VellPrefs::monitorOn())
        monitor.start();

    AppModel::shared().refreshSecurity();
    securityTimer_ = repeating(this, securityIntervalMs, &AppModel::refreshSecurity);
    AppModel::shared().autoCleanHistory();
    cleanTimer_ = repeating(this, cleanIntervalMs, &AppModel::autoCleanHistory);

    if (desktop_.watchWindowsClosing)
        desktop_.watchWindowsClosing([this] { windowClosing(); });

    // The system's state wins; the login item itself is never changed here.
    const bool registered = LoginItem::isEnabledInMacOS();
    if (VellPrefs::startAtLogin() != registered)
        VellPrefs::setStartAtLogin(registered);

    // Without a wake source, waking the machine does not reset the monitoring session.
    if (desktop_.wake)
        connect(desktop_.wake, &WakeSource::woke, this, [] { NetMonitor::shared().resetSession(); });
    return true;
}

bool VellDelegate::shouldTerminateAfterLastWindowClosed() const
{
    return VellLifecycle::shouldQuitWhenWindowCloses();
}

void VellDelegate::willTerminate()
{
    NetMonitor::shared().stop();
}

void VellDelegate::windowClosing()
{
    // By then the closing window no longer counts as visible.
    QTimer::singleShot(closeCheckDelayMs, this, &VellDelegate::menuBarCheck);
}

// Nothing changes while a main window is still visible. Otherwise windowClosed asks for accessory
// only while keepWatching is on. An empty setActivationPolicy hook leaves the policy as it is.
void VellDelegate::menuBarCheck()
{
    if (desktop_.mainWindowVisible && desktop_.mainWindowVisible())
        return;
    if (const auto policy = VellLifecycle::windowClosed(NetMonitor::shared()); policy && desktop_.setActivationPolicy)
        desktop_.setActivationPolicy(*policy);
}
