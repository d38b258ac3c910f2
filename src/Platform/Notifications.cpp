/*
 * Posts notifications to the freedesktop service over the session bus and turns its button signals
 * into responses for the handler that setUp() stored. Requests wait in waiting_ until the
 * capabilities reply decides whether bodies are escaped. Each Notify reply's id is recorded with
 * the request's identifier, user info and the bus name that replied, so later signals count only
 * from that sender and reposting an identifier replaces its notification.
 */
#include "Platform/Notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace {

// The service forgets nothing it was not told about; a notification that
// never reports being closed must not keep its entry for ever.
constexpr qsizetype postedLimit = 256;

} // namespace

std::unique_ptr<NotificationBackend> NotificationBackend::system(const QString& appName)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::make_unique<NullNotificationBackend>();
    return std::make_unique<FreedesktopNotificationBackend>(bus, appName);
}

void RecordingNotificationBackend::setUp(const QList<NotificationCategory>& list, ResponseHandler handler)
{
    ++setUps;
    categories = list;
    handler_ = std::move(handler);
}

void RecordingNotificationBackend::respond(const NotificationResponse& response) const
{
    if (handler_)
        handler_(response);
}

FreedesktopNotificationBackend::FreedesktopNotificationBackend(const QDBusConnection& bus, const QString& appName,
                                                               QObject* parent)
    : QObject(parent), bus_(bus), appName_(appName)
{
    // Naming the service makes the bus layer pass on only signals sent by
    // its present owner; each handler checks the sender again.
    bus_.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint, QDBusMessage)));

    const auto call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // Runs once the capabilities call answers or fails; the watcher is deleted later because it is
    // still inside its own signal.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // Without an answer, escaping is the choice that cannot go wrong.
        bodyMarkup_ = reply.type() != QDBusMessage::ReplyMessage ||
                      reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
        capabilitiesKnown_ = true;
        // Taking the queue whole leaves waiting_ empty; from here on post() sends at once, as
        // capabilitiesKnown_ is already set.
        const auto waiting = std::exchange(waiting_, {});
        for (const auto& request : waiting)
            send(request);
    });
}

void FreedesktopNotificationBackend::setUp(const QList<NotificationCategory>& categories, ResponseHandler handler)
{
    categories_.clear();
    for (const auto& category : categories)
        categories_.insert(category.identifier, category);
    handler_ = std::move(handler);
}

void FreedesktopNotificationBackend::post(const NotificationRequest& request)
{
    if (capabilitiesKnown_)
        send(request);
    else
        waiting_.append(request);
}

QString FreedesktopNotificationBackend::escapedBody(const QString& body)
{
    QString out;
    out.reserve(body.size());
    // Only &, < and > are replaced, and quotes pass unchanged: "a<b" becomes "a&lt;b".
    for (const QChar c : body) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

void FreedesktopNotificationBackend::send(const NotificationRequest& request)
{
    // A click on the notification itself is the "default" action.
    QStringList actions{NotificationResponse::defaultAction, QString()};
    // Actions go to the service as flat identifier and title pairs after the default one; an
    // unknown category adds no buttons.
    for (const auto& action : categories_.value(request.category).actions)
        actions << action.identifier << action.title;
    QVariantMap hints;
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    if (!request.thread.isEmpty())
        hints.insert(QStringLiteral("x-crvn-thread"), request.thread);

    // Zero asks the service for a new notification; a known identifier passes its live id so the
    // service replaces it.
    const uint replaces = byIdentifier_.value(request.identifier, 0);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // Arguments in Notify's order: app name, replaced id, empty icon, summary, body, actions,
    // hints, and -1 for the service's default expiry.
    call << appName_ << replaces << QString() << request.title
         << (bodyMarkup_ ? escapedBody(request.body) : request.body) << actions << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The request is captured by value, since the caller's reference need not outlive send().
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage)
            return;
        const uint id = reply.arguments().value(0).toUInt();
        if (id == 0)
            return;
        // When the service answers with a new id instead of replacing, the earlier entry is
        // dropped: "x" posted as 5 and then answered as 7 leaves only 7.
        if (const uint old = byIdentifier_.value(request.identifier, 0); old != 0 && old != id)
            forget(old);
        if (!posted_.contains(id))
            postedOrder_.append(id);
        posted_.insert(id, {request.identifier, request.userInfo, reply.service()});
        byIdentifier_.insert(request.identifier, id);
        // forget() removes the first id from postedOrder_, so each pass shrinks it; the 257th
        // entry evicts the oldest.
        while (postedOrder_.size() > postedLimit)
            forget(postedOrder_.first());
    });
}

void FreedesktopNotificationBackend::forget(uint id)
{
    const auto it = posted_.constFind(id);
    if (it == posted_.constEnd())
        return;
    // Removed only while the identifier still points at this id, so a newer id for it stays
    // mapped.
    if (byIdentifier_.value(it->identifier) == id)
        byIdentifier_.remove(it->identifier);
    posted_.erase(it);
    postedOrder_.removeOne(id);
}

void FreedesktopNotificationBackend::actionInvoked(uint id, const QString& action, const QDBusMessage& message)
{
    const auto it = posted_.constFind(id);
    // Unknown ids, and signals from a bus name other than the one that answered Notify, are
    // ignored.
    if (it == posted_.constEnd() || message.service() != it->sender)
        return;
    if (handler_)
        handler_({it->identifier, action, it->userInfo});
}

void FreedesktopNotificationBackend::notificationClosed(uint id, uint, const QDBusMessage& message)
{
    const auto it = posted_.constFind(id);
    // The close reason is unused: any close from the posting sender frees the entry.
    if (it != posted_.constEnd() && message.service() == it->sender)
        forget(id);
}
