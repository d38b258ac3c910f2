#pragma once

#include "Capture/AppIdentity.h"
#include "Capture/NetModel.h"
#include "Shared/NetAddress.h"
#include "Store/Rule.h"
#include "Store/StoreRecords.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class VellStore;

// Decides which alerts a connection raises, stores them and hands them on:
// the first time an app is seen on a database (apps online when the database
// takes its first-run baseline are learned quietly), and at most once per
// app, destination and local day when the deciding rule says Alert, when a
// Block rule matches, or when an app marked suspicious connects.
// Main thread only.
class AlertEngine final {
public:
    // Posts one user notification.
    std::function<void(const VellAlert&)> notifier;
    // Read afresh at every delivery.
    std::function<bool()> notificationsOn;
    // Called for every delivered alert; none by default.
    std::function<void(const VellAlert&)> onAlert;

    // At most this many notifications per look.
    static constexpr int notificationsPerLook = 3;

    AlertEngine();

    // The alerts raised and stored for one connected, non-loopback flow, in
    // order, with their ids. Throws the store's first error; the caller's
    // transaction then rolls back.
    QList<VellAlert> observe(const AppIdentity& app, const FlowSample& flow, AddressKind kind, const QString& host,
                             const std::optional<Rule>& rule, VellStore& store, double now, bool learning);
    // First in every look's transaction: writes again what observe wrote in
    // the looks rolled back since the last saved one, where the store still
    // lacks it (an app's row with its new-app alert, a daily alert). Those
    // alerts were delivered with their own look and are not delivered again.
    void writeUnsaved(VellStore& store);
    // After every look's transaction, whether it was saved. A saved look that
    // wrote rows again raises the store's revision.
    void endLook(VellStore& store, bool saved);
    // Once per look, with all the look's alerts.
    void deliver(const QList<VellAlert>& alerts);
    // Forgets the apps and daily alerts checked in this session. What a
    // rolled-back look wrote is still owed: the next look writes it before
    // it checks anything against the store, so it is not raised again.
    void resetSession();

    // App keys already checked against the store in this session.
    const QSet<QString>& known() const { return known_; }
    // Daily alert keys already handled in this session.
    const QSet<QString>& sessionSeen() const { return sessionSeen_; }
    // Alerts handed to the notifier since the engine was made.
    int delivered() const { return delivered_; }

    // The host (else the remote address), then ":" and the port when there is one.
    static QString destinationLabel(const FlowSample& flow, const QString& host);

private:
    // One write of observe, kept until its look or a later one is saved.
    struct Written {
        // The row of an app met for the first time; none for a daily alert.
        std::optional<AppIdentity> app;
        AppStatus status = AppStatus::new_;
        double at = 0;
        // The app's new-app alert, or the daily alert.
        std::optional<VellAlert> alert;
    };

    std::optional<AppStatus> status(const QString& key, VellStore& store);

    // The keys stay known and seen when their look rolls back, so that
    // nothing is raised twice; their rows are written again from here.
    QSet<QString> known_;
    QSet<QString> sessionSeen_;
    QList<Written> unsaved_;
    bool rewrote_ = false; // the running look wrote rows of unsaved_ again
    int delivered_ = 0;
    // The statuses of stored apps as last read. A status changes only
    // through the store's edits, each of which raises the store's revision,
    // and apps are never removed: what was read stays right until that
    // store's revision moves.
    QHash<QString, AppStatus> statuses_;
    QPointer<VellStore> statusStore_;
    qint64 statusRevision_ = -1;
};
