#pragma once

#include "Platform/Notifications.h"
#include "Store/StoreRecords.h"

#include <QList>
#include <QString>

#include <memory>

// Alerts as user notifications; a new-app notification carries the buttons
// that decide about the app. Main thread only. Every operation does nothing
// while switched off or while testing.
namespace VellNotifier {

inline const QString newAppCategory = QStringLiteral("PM_NEW_APP");
inline const QString otherCategory = QStringLiteral("PM_ALERT");
inline const QString allowAction = QStringLiteral("PM_ALLOW");
inline const QString suspiciousAction = QStringLiteral("PM_SUSPICIOUS");
// Keys of a notification's user info.
inline const QString alertIDKey = QStringLiteral("alertID");
inline const QString appKeyKey = QStringLiteral("appKey");

// On at start; the self-test and the snapshot mode switch it off.
bool enabled();
void setEnabled(bool on);

QList<NotificationCategory> categories();
// The notification for one alert: "pm-alert-" and its id, or, for an alert
// that was never stored (id 0), an identifier no other notification shares.
QString identifier(const VellAlert& alert);
NotificationRequest request(const VellAlert& alert);

// Registers the categories; the user's answers reach the handler.
void setUp(NotificationBackend::ResponseHandler handler);
void requestPermission();
void post(const VellAlert& alert);

// The desktop's service by default, made on first use; tests put a recorder here.
NotificationBackend& backend();
void setBackend(std::shared_ptr<NotificationBackend> backend);

} // namespace VellNotifier
