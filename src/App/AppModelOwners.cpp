// Who owns an address: answers known since launch, saved in the store, or
// asked of the registry.
#include "App/AppModel.h"

#include "Store/VellStore.h"

#include <QMetaObject>
#include <QPointer>

// Answers from owners_ first, then from the shared store, and with no store gives none. A store
// hit is returned at once but copied into owners_ only on a later event-loop turn, so
// ownersChanged never fires while the caller is still drawing.
std::optional<OwnerInfo> AppModel::owner(const QString& ip)
{
    if (const auto known = owners_.constFind(ip); known != owners_.cend())
        return *known;
    const auto store = VellStore::shared();
    if (!store)
        return std::nullopt;
    std::optional<OwnerInfo> saved = store->owner(ip);
    if (saved) {
        // Screens ask while they draw: the field changes after this call, never during it.
        QMetaObject::invokeMethod(
            this, [this, ip, info = *saved] { setOwner(ip, info); }, Qt::QueuedConnection);
    }
    return saved;
}

// Does nothing when the owner is known or a lookup is already under way. An answer saved in the
// store fills owners_ at once and skips the fetch. Otherwise the address is marked busy and any
// earlier error is cleared, so it shows as busy rather than failed.
void AppModel::lookUpOwner(const QString& ip)
{
    if (owners_.contains(ip) || ownerBusy_.contains(ip))
        return;
    if (const auto store = VellStore::shared()) {
        if (const std::optional<OwnerInfo> saved = store->owner(ip)) {
            setOwner(ip, *saved);
            return;
        }
    }
    ownerBusy_.insert(ip);
    Q_EMIT ownerBusyChanged();
    ownerErrors_.remove(ip);
    Q_EMIT ownerErrorsChanged();
    // The QPointer drops the outcome when the model has gone before the fetch answers.
    ownerFetch(ip, [self = QPointer<AppModel>(this), ip](const OwnerOutcome& outcome) {
        if (self)
            self->ownerFound(ip, outcome);
    });
}

// Busy is cleared whatever the outcome. A success is kept in memory and saved; a failure keeps its
// text, and lookUpOwnerAutomatically skips that address from then on.
void AppModel::ownerFound(const QString& ip, const OwnerOutcome& outcome)
{
    ownerBusy_.remove(ip);
    Q_EMIT ownerBusyChanged();
    if (const auto* info = std::get_if<OwnerInfo>(&outcome)) {
        setOwner(ip, *info);
        if (const auto store = VellStore::shared())
            store->saveOwner(*info);
        return;
    }
    ownerErrors_.insert(ip, OwnerLookup::failureText(outcome));
    Q_EMIT ownerErrorsChanged();
}

void AppModel::setOwner(const QString& ip, const OwnerInfo& info)
{
    owners_.insert(ip, info);
    Q_EMIT ownersChanged();
}
