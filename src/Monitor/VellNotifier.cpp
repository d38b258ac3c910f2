#include "Monitor/VellNotifier.h"

#include "Base/VellInfo.h"
#include "Base/VellRuntime.h"

#include <atomic>

namespace VellNotifier {

namespace {

bool on = true;

std::shared_ptr<NotificationBackend>& current()
{
    static std::shared_ptr<NotificationBackend> backend;
    return backend;
}

bool active()
{
    return on && !VellRuntime::isTesting();
}

} // namespace

bool enabled()
{
    return on;
}
void setEnabled(bool value)
{
    on = value;
}

QList<NotificationCategory> categories()
{
    return {
        {newAppCategory,
         {{allowAction, QStringLiteral("Allow"), false}, {suspiciousAction, QStringLiteral("Mark Suspicious"), true}}},
        {otherCategory, {}},
    };
}

QString identifier(const VellAlert& alert)
{
    if (alert.id != 0)
        return QStringLiteral("pm-alert-") + QString::number(alert.id);
    // An alert whose row was rolled back has no id. Posting the same
    // identifier again replaces the earlier notification, so each of these
    // gets one of its own; its answer still finds no alert (id 0).
    static std::atomic<quint64> unsaved = 0;
    return QStringLiteral("pm-alert-0-") + QString::number(++unsaved);
}

NotificationRequest request(const VellAlert& alert)
{
    const bool newApp = alert.kind == AlertKind::newApp;
    return {
        .identifier = identifier(alert),
        .title = alert.title,
        .body = newApp
                    ? QStringLiteral("Reached ") + alert.remote + QStringLiteral(". Allow it, or mark it suspicious?")
                    : alert.detail,
        .sound = newApp || alert.kind == AlertKind::suspicious,
        .category = newApp ? newAppCategory : otherCategory,
        .thread = AlertKinds::text(alert.kind),
        .userInfo = {{alertIDKey, QVariant::fromValue<qint64>(alert.id)}, {appKeyKey, alert.appKey}},
    };
}

void setUp(NotificationBackend::ResponseHandler handler)
{
    if (active())
        backend().setUp(categories(), std::move(handler));
}

void requestPermission()
{
    if (active())
        backend().requestPermission();
}

void post(const VellAlert& alert)
{
    if (active())
        backend().post(request(alert));
}

NotificationBackend& backend()
{
    auto& backend = current();
    if (!backend) {
        // Lives as long as the process: its bus connection must not be torn
        // down during static destruction.
        backend = std::shared_ptr<NotificationBackend>(NotificationBackend::system(VellInfo::appName).release(),
                                                       [](NotificationBackend*) {});
    }
    return *backend;
}

void setBackend(std::shared_ptr<NotificationBackend> backend)
{
    current() = std::move(backend);
}

} // namespace VellNotifier
