#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QDBusMessage;

// User notifications with buttons, and the user's answers to them. The
// desktop's notification service over D-Bus where a session bus exists;
// nothing at all where none does; a recorder for tests.

struct NotificationAction {
    QString identifier;
    QString title;
    bool destructive = false;

    friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};

// A kind of notification and the buttons it carries.
struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;

    friend bool operator==(const NotificationCategory&, const NotificationCategory&) = default;
};

struct NotificationRequest {
    QString identifier; // posting the same identifier again replaces the earlier notification
    QString title;
    QString body; // plain text
    bool sound = false;
    QString category;
    QString thread; // groups notifications of one kind
    QVariantMap userInfo;

    friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

// The user clicked a notification (action `defaultAction`) or one of its buttons.
struct NotificationResponse {
    static inline const QString defaultAction = QStringLiteral("default");

    QString identifier; // the request's identifier
    QString action;
    QVariantMap userInfo; // the request's own, never the peer's

    friend bool operator==(const NotificationResponse&, const NotificationResponse&) = default;
};

class NotificationBackend {
public:
    using ResponseHandler = std::function<void(const NotificationResponse&)>;

    virtual ~NotificationBackend() = default;
    // Registers the categories (replacing earlier ones); answers reach the
    // handler on the main thread.
    virtual void setUp(const QList<NotificationCategory>& categories, ResponseHandler handler) = 0;
    virtual void requestPermission() = 0;
    // Fire and forget: nothing is reported back.
    virtual void post(const NotificationRequest& request) = 0;

    // The desktop's service when a session bus is reachable, else the null backend.
    static std::unique_ptr<NotificationBackend> system(const QString& appName);
};

// Where no notification service exists: shows nothing and reports nothing.
class NullNotificationBackend final : public NotificationBackend {
public:
    void setUp(const QList<NotificationCategory>&, ResponseHandler) override {}
    void requestPermission() override {}
    void post(const NotificationRequest&) override {}
};

// Remembers every call, and plays the user's answers back to the handler.
class RecordingNotificationBackend final : public NotificationBackend {
public:
    void setUp(const QList<NotificationCategory>& categories, ResponseHandler handler) override;
    void requestPermission() override { ++permissionRequests; }
    void post(const NotificationRequest& request) override { posted.append(request); }
    void respond(const NotificationResponse& response) const;

    int setUps = 0;
    int permissionRequests = 0;
    QList<NotificationCategory> categories;
    QList<NotificationRequest> posted;

private:
    ResponseHandler handler_;
};

// The freedesktop.org notification service. Calls never block: a hung
// service costs nothing but the notification. A button press counts only
// when it comes from the service that posted that notification, for a
// notification posted here.
class FreedesktopNotificationBackend final : public QObject, public NotificationBackend {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    FreedesktopNotificationBackend(const QDBusConnection& bus, const QString& appName, QObject* parent = nullptr);

    void setUp(const QList<NotificationCategory>& categories, ResponseHandler handler) override;
    // The service has no permission step.
    void requestPermission() override {}
    void post(const NotificationRequest& request) override;

    // Bodies are escaped when the service reads markup in them.
    static QString escapedBody(const QString& body);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void notificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    struct Posted {
        QString identifier;
        QVariantMap userInfo;
        QString sender; // the service's unique bus name that answered the Notify call
    };
    void send(const NotificationRequest& request);
    void forget(uint id);

    QDBusConnection bus_;
    QString appName_;
    QHash<QString, NotificationCategory> categories_;
    ResponseHandler handler_;
    bool capabilitiesKnown_ = false;
    bool bodyMarkup_ = false;
    QList<NotificationRequest> waiting_; // posted before the capabilities were known
    QHash<uint, Posted> posted_;
    QList<uint> postedOrder_; // oldest first, to bound the table
    QHash<QString, uint> byIdentifier_;
};
