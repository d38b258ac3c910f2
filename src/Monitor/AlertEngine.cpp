/*
 * Turns each observed connection into alerts. observe() registers apps on first sight, applies the
 * matching rule's action and the suspicious-app check, and saves each alert to the store as it is
 * raised. Repeats are held to once per kind, app, destination and local day, using an in-memory
 * set and a store lookup. Entries queued in unsaved_ let writeUnsaved() restore apps and alerts to
 * a store that lost them, until endLook() reports a saved look. deliver() then passes the alerts
 * to onAlert, and a capped number of them to the notifier.
 */
#include "Monitor/AlertEngine.h"

#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Monitor/VellNotifier.h"
#include "Shared/TimeRange.h"
#include "Store/VellStore.h"

#include <QDateTime>

#include <cmath>

namespace {

// Returns local midnight of the day holding `time`, in seconds; for example, 15:30 local time
// gives 00:00 of that day. It serves as the lower bound for store.alertExists.
double startOfLocalDay(double time)
{
    const auto moment = QDateTime::fromMSecsSinceEpoch(TimeRange::milliseconds(time));
    return double(moment.date().startOfDay().toMSecsSinceEpoch()) / 1000.0;
}

// Lower-cases only the first character, so a sentence-style constant can be placed mid-sentence.
// Empty text comes back unchanged.
QString lowerFirst(const QString& text)
{
    return text.isEmpty() ? text : text.first(1).toLower() + text.sliced(1);
}

} // namespace

AlertEngine::AlertEngine() : notifier(VellNotifier::post), notificationsOn(VellPrefs::notifyOn) {}

QString AlertEngine::destinationLabel(const FlowSample& flow, const QString& host)
{
    QString label = host.isEmpty() ? flow.remote.address : host;
    if (flow.remote.port)
        label += u':' + QString::number(*flow.remote.port);
    return label;
}

// Caches statuses by app key and drops the whole cache when the store object or its revision
// changes. Unknown apps return nullopt and are not cached, so each call looks them up again.
std::optional<AppStatus> AlertEngine::status(const QString& key, VellStore& store)
{
    if (statusStore_ != &store || statusRevision_ != store.revision()) {
        statuses_.clear();
        statusStore_ = &store;
        statusRevision_ = store.revision();
    }
    if (const auto known = statuses_.constFind(key); known != statuses_.constEnd())
        return *known;
    const auto record = store.app(key);
    if (!record)
        return std::nullopt;
    statuses_.insert(key, record->status);
    return record->status;
}

QList<VellAlert> AlertEngine::observe(const AppIdentity& app, const FlowSample& flow, AddressKind kind,
                                      const QString& host, const std::optional<Rule>& rule, VellStore& store,
                                      double now, bool learning)
{
    QList<VellAlert> raised;
    // Most connections raise nothing: the texts are made only when needed.
    std::optional<QString> labelText;
    const auto label = [&]() -> const QString& {
        if (!labelText)
            labelText = destinationLabel(flow, host);
        return *labelText;
    };
    const auto described = [&] {
        return kind == AddressKind::publicNet
                   ? label()
                   : label() + QStringLiteral(" (") + AddressKinds::label(kind).toLower() + u')';
    };
    const auto raise = [&](AlertKind alertKind, const QString& title, const QString& detail) {
        VellAlert alert{.id = 0,
                        .time = now,
                        .kind = alertKind,
                        .appKey = app.key,
                        .appName = app.name,
                        .title = title,
                        .detail = detail,
                        .remote = label(),
                        .status = AlertStatus::open};
        alert.id = store.addAlert(alert);
        raised.append(alert);
    };
    // Rule and suspicious alerts are also queued without an app, so writeUnsaved can add them
    // again if this look is not saved.
    const auto raiseToday = [&](AlertKind alertKind, const QString& title, const QString& detail) {
        raise(alertKind, title, detail);
        unsaved_.append({.app = std::nullopt, .status = AppStatus::new_, .at = now, .alert = raised.back()});
    };
    // Once per kind, app, destination and local day, also across relaunches.
    const auto firstToday = [&](AlertKind alertKind) {
        // The session set answers repeats without touching the store. It is filled before the
        // store check, so the store is asked at most once per key per session.
        const QString key = AlertKinds::text(alertKind) + u'|' + app.key + u'|' + label() + u'|' + VellStore::day(now);
        if (sessionSeen_.contains(key))
            return false;
        sessionSeen_.insert(key);
        return !store.alertExists(alertKind, app.key, label(), startOfLocalDay(now));
    };

    if (!known_.contains(app.key)) {
        if (!status(app.key, store)) {
            // While learning, every new app is marked learned and gets no alert. An Allow rule
            // counts only if written for this very app, so an any-app Allow rule still lets the
            // new-app alert through.
            AppStatus initial = AppStatus::new_;
            if (learning)
                initial = AppStatus::learned;
            else if (rule && rule->action == RuleAction::allow && rule->appKey == app.key)
                initial = AppStatus::allowed;
            store.insertApp(app, initial, now);
            if (initial == AppStatus::new_) {
                QString detail = app.name +
                                 QStringLiteral(
                                     " connected to the network for the first time since CRVN Portmoor started "
                                     "watching. It reached ") +
                                 described() + QStringLiteral(" using ") + NetProtos::label(flow.proto) + u'.';
                if (!app.path.isEmpty())
                    detail += QStringLiteral("\nProgram: ") + app.path;
                detail += QStringLiteral("\nIf you expect this, choose Allow. If you don't recognise it, choose "
                                         "Mark Suspicious and check it in the Apps screen.");
                raise(AlertKind::newApp, QStringLiteral("New app connecting: ") + app.name, detail);
            }
            // At this point raised holds at most the new-app alert, so front() is that alert. The
            // app, its first status and its alert are queued together.
            unsaved_.append({.app = app,
                             .status = initial,
                             .at = now,
                             .alert = raised.isEmpty() ? std::nullopt : std::optional(raised.front())});
        }
        known_.insert(app.key);
    }
    if (learning)
        return raised;

    if (rule) {
        const QString summary = rule->summary();
        switch (rule->action) {
        // An Allow rule ends the call here, which also skips the suspicious check below.
        case RuleAction::allow: return raised;
        case RuleAction::alert:
            if (firstToday(AlertKind::rule))
                raiseToday(AlertKind::rule, app.name + QString::fromUtf8(" \u2192 ") + label(),
                           QString::fromUtf8("Your rule \u201c") + summary +
                               QString::fromUtf8("\u201d asked to be told about this connection."));
            break;
        case RuleAction::block:
            // An enforced block raises nothing here and falls through to the suspicious check.
            if (!rule->isEnforced() && firstToday(AlertKind::blockPending))
                raiseToday(AlertKind::blockPending,
                           QStringLiteral("Block rule matched (not enforced yet): ") + app.name,
                           app.name + QStringLiteral(" connected to ") + described() +
                               QString::fromUtf8(". Your rule \u201c") + summary +
                               QString::fromUtf8("\u201d says Block, but ") + lowerFirst(VellInfo::blockingPending) +
                               QStringLiteral(". The connection was NOT stopped."));
            break;
        }
    }
    if (status(app.key, store) == AppStatus::suspicious && firstToday(AlertKind::suspicious))
        raiseToday(AlertKind::suspicious, QStringLiteral("Suspicious app connected: ") + app.name,
                   app.name + QStringLiteral(", which you marked as suspicious, connected to ") + described() + u'.');
    return raised;
}

void AlertEngine::writeUnsaved(VellStore& store)
{
    for (const Written& written : unsaved_) {
        // App entries are skipped when the store already has the app; alert-only entries are
        // skipped when a same-day alert with the same kind, app and destination already exists.
        if (written.app) {
            // A row there already came with its own alert, if it had one.
            if (store.app(written.app->key))
                continue;
            store.insertApp(*written.app, written.status, written.at);
            if (written.alert)
                store.addAlert(*written.alert);
        } else {
            const VellAlert& alert = *written.alert;
            if (store.alertExists(alert.kind, alert.appKey, alert.remote, startOfLocalDay(alert.time)))
                continue;
            store.addAlert(alert);
        }
        rewrote_ = true;
    }
}

void AlertEngine::endLook(VellStore& store, bool saved)
{
    // Only a saved look empties the queue; otherwise the queue is kept for the next writeUnsaved.
    // store.changed() runs only if something was written again.
    if (saved) {
        unsaved_.clear();
        if (rewrote_)
            store.changed();
    }
    rewrote_ = false;
}

void AlertEngine::deliver(const QList<VellAlert>& alerts)
{
    if (onAlert) {
        for (const auto& alert : alerts)
            onAlert(alert);
    }
    // onAlert sees every alert. Notifications need notificationsOn to be set and to return true,
    // and only the first notificationsPerLook alerts in list order are sent. delivered_ counts
    // each of these even when no notifier is set.
    if (alerts.isEmpty() || !notificationsOn || !notificationsOn())
        return;
    for (const auto& alert : alerts.first(std::min<qsizetype>(alerts.size(), notificationsPerLook))) {
        ++delivered_;
        if (notifier)
            notifier(alert);
    }
}

// Forgets which apps and daily keys were seen, so each one is checked against the store again. The
// status cache and unsaved_ are left as they are.
void AlertEngine::resetSession()
{
    known_.clear();
    sessionSeen_.clear();
}
