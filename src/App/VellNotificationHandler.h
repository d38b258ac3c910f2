#pragma once

#include "Platform/Notifications.h"

#include <QVariantMap>

#include <functional>

class AppModel;

// Acts on the user's answer to a notification: every answer brings the
// window to the Alerts screen, and the two buttons of a new-app notification
// decide about the app exactly as the Alerts screen's buttons do. The
// notification layer hands over only answers that came from the desktop's
// notification service for notifications this program posted.
class VellNotificationHandler final {
public:
    // Brings the main window forward. The application shell installs it; the
    // core has no window.
    static inline std::function<void()> activate;

    explicit VellNotificationHandler(AppModel& model);
    // On the shared model.
    VellNotificationHandler();

    // Reads the answer, then does the rest on the main thread's queue.
    void didReceive(const NotificationResponse& response);
    // didReceive as the notification layer's answer handler.
    NotificationBackend::ResponseHandler handler();

    // The "alertID" of a notification's user info: a 64-bit or a platform
    // integer; anything else is 0.
    static qint64 alertID(const QVariantMap& userInfo);

private:
    static void respond(AppModel& model, qint64 alertID, const QString& action);

    AppModel& model_;
};
