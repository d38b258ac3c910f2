// Changes made on the user's behalf, and the retention clean-up.
#include "Store/VellStore.h"

#include "Store/StoreRows.h"

void VellStore::setAppStatus(const QString& key, AppStatus status)
{
    db_->run(QStringLiteral("UPDATE apps SET status = ? WHERE key = ?"), {AppStatuses::text(status), key});
    changed();
}

void VellStore::setAlertStatus(qint64 id, AlertStatus status)
{
    db_->run(QStringLiteral("UPDATE alerts SET status = ? WHERE id = ?"), {AlertStatuses::text(status), id});
    changed();
}

void VellStore::clearHistory(double before)
{
    db_->transaction([&] {
        db_->run(QStringLiteral("DELETE FROM connections WHERE last_seen < ?"), {before});
        db_->run(QStringLiteral("DELETE FROM traffic WHERE minute < ?"), {StoreRows::minuteOf(before)});
    });
    changed();
}

VellStore::Pruned VellStore::prune(int keepDays, double now)
{
    if (keepDays < 1)
        return {};
    // Days of exactly 86400 s, whatever the calendar says.
    const double cutoff = now - double(keepDays) * 86400.0;
    Pruned removed;
    db_->transaction([&] {
        db_->run(QStringLiteral("DELETE FROM connections WHERE last_seen < ?"), {cutoff});
        removed.connections = db_->changes();
        db_->run(QStringLiteral("DELETE FROM traffic WHERE minute < ?"), {StoreRows::minuteOf(cutoff)});
        removed.minutes = db_->changes();
    });
    if (removed.connections + removed.minutes > 0)
        changed();
    return removed;
}
