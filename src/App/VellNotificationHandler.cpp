/*
 * Turns the answer to a notification into model actions. didReceive takes the alert id from the
 * user info and queues respond, so the work runs later on the model's event loop rather than
 * inside the notification callback. respond brings the window forward and shows the Alerts screen.
 * It then finds the id among the newest alerts and applies the allow or the suspicious button.
 */
#include "App/VellNotificationHandler.h"

#include "App/AppModel.h"
#include "Monitor/VellNotifier.h"
#include "Store/VellStore.h"

#include <QMetaObject>

namespace {

// The newest alerts an answer is looked for among.
constexpr qint64 answerWindow = 5000;

} // namespace

VellNotificationHandler::VellNotificationHandler(AppModel& model) : model_(model) {}

VellNotificationHandler::VellNotificationHandler() : VellNotificationHandler(AppModel::shared()) {}

qint64 VellNotificationHandler::alertID(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(VellNotifier::alertIDKey);
    // Only integer types count: an id sent as text, such as "42", gives 0, which respond treats as
    // no alert.
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long: return value.toLongLong();
    default: return 0;
    }
}

void VellNotificationHandler::didReceive(const NotificationResponse& response)
{
    const qint64 id = alertID(response.userInfo);
    // The model is also the context object of the queued call, so the call is dropped if the model
    // is destroyed first.
    QMetaObject::invokeMethod(
        &model_, [&model = model_, id, action = response.action] { respond(model, id, action); }, Qt::QueuedConnection);
}

NotificationBackend::ResponseHandler VellNotificationHandler::handler()
{
    // The returned function captures this, so it must not be called after the handler is gone.
    return [this](const NotificationResponse& response) { didReceive(response); };
}

void VellNotificationHandler::respond(AppModel& model, qint64 id, const QString& action)
{
    if (activate)
        activate();
    model.setScreen(Screen::alerts);
    const auto store = VellStore::shared();
    // With id 0 or no store the window still shows the Alerts screen; only the decision is
    // skipped.
    if (!store || id == 0)
        return;
    // Only the newest answerWindow alerts are searched, so an older id decides nothing. Any other
    // action, such as a plain click, also decides nothing.
    for (const VellAlert& alert : store->alerts(answerWindow, false)) {
        if (alert.id != id)
            continue;
        if (action == VellNotifier::allowAction)
            model.decide(alert, true);
        else if (action == VellNotifier::suspiciousAction)
            model.decide(alert, false);
        return;
    }
}
