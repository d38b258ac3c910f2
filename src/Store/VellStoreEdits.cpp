// Changes made on the user's behalf, and the retention clean-up.
#include "Store/VellStore.h"

#include "Store/RecentBusiest.h"
#include "Store/RulesFile.h"
#include "Store/StoreRows.h"
#include "Store/StoredTimes.h"

#include "Shared/VellError.h"

#include <algorithm>

namespace {

// Removes the history rows last seen before `time`, those whose last seen is
// no real time (long past, see StoredTimes) among them, and answers how
// many. The second statement finds nothing in a sound file and costs
// nothing then; the first is the range of conn_last it always was.
qint64 removeHistoryBefore(SQLiteDB& db, double time)
{
    db.run(QStringLiteral("DELETE FROM connections WHERE last_seen < ?"), {time});
    const qint64 before = db.changes();
    db.run(QStringLiteral("DELETE FROM connections WHERE rowid IN (") +
           StoredTimes::notRealIds(QStringLiteral("connections"), QStringLiteral("last_seen")) + u')');
    return before + db.changes();
}

} // namespace

qint64 VellStore::insertRule(const Rule& rule)
{
    return db_->run(QStringLiteral("INSERT INTO rules(enabled, app_key, app_name, host, port, proto, action, note, "
                                   "created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {rule.enabled, rule.appKey, rule.appName, rule.host, rule.port, rule.proto,
                     RuleActions::text(rule.action), rule.note, rule.created});
}

void VellStore::save(Rule& rule)
{
    rule.validate();
    if (rule.id != 0) {
        db_->run(QStringLiteral("UPDATE rules SET enabled = ?, app_key = ?, app_name = ?, host = ?, port = ?, "
                                "proto = ?, action = ?, note = ? WHERE id = ?"),
                 {rule.enabled, rule.appKey, rule.appName, rule.host, rule.port, rule.proto,
                  RuleActions::text(rule.action), rule.note, rule.id});
        if (db_->changes() != 1)
            throw VellError::invalid(QStringLiteral("That rule no longer exists."));
        // Only this row changed: read it back in place of reading every rule
        // (a switch flipped among a thousand rules).
        const auto at = std::lower_bound(rules_.begin(), rules_.end(), rule.id,
                                         [](const Rule& r, qint64 id) { return r.id < id; });
        const std::vector<SQLRow> row = db_->query(QStringLiteral("SELECT * FROM rules WHERE id = ?"), {rule.id});
        if (at != rules_.end() && at->id == rule.id && row.size() == 1) {
            *at = StoreRows::rule(row.front());
            Q_EMIT rulesChanged();
        } else {
            loadRules();
        }
    } else {
        rule.id = insertRule(rule);
        loadRules();
    }
    changed();
}

void VellStore::deleteRule(qint64 id)
{
    db_->run(QStringLiteral("DELETE FROM rules WHERE id = ?"), {id});
    loadRules();
    changed();
}

void VellStore::decide(const VellAlert& alert, bool allow)
{
    const AlertStatus decision = allow ? AlertStatus::allowed : AlertStatus::suspicious;
    db_->transaction([&] {
        if (allow) {
            // No app-wide rule for "any app" or for an alert without an app:
            // that would be an allow-everything rule, or one for no app.
            const bool realApp = !alert.appKey.isEmpty() && alert.appKey != u"*";
            const qint64 existing = db_->scalarInt(
                QStringLiteral("SELECT COUNT(*) FROM rules WHERE app_key = ? AND host = '*' AND port IS NULL "
                               "AND proto = 'any' AND action = 'allow'"),
                {alert.appKey});
            if (realApp && existing < 1) {
                Rule appWide;
                appWide.appKey = alert.appKey;
                appWide.appName = alert.appName;
                appWide.action = RuleAction::allow;
                appWide.note = QStringLiteral("Allowed from an alert");
                appWide.created = StoreRows::now();
                insertRule(appWide);
            }
        }
        const AppStatus appStatus = allow ? AppStatus::allowed : AppStatus::suspicious;
        db_->run(QStringLiteral("UPDATE apps SET status = ? WHERE key = ?"),
                 {AppStatuses::text(appStatus), alert.appKey});
        db_->run(QStringLiteral("UPDATE alerts SET status = ? WHERE app_key = ? AND kind = 'newApp' "
                                "AND status = 'open'"),
                 {AlertStatuses::text(decision), alert.appKey});
        if (alert.id != 0)
            db_->run(QStringLiteral("UPDATE alerts SET status = ? WHERE id = ?"),
                     {AlertStatuses::text(decision), alert.id});
    });
    loadRules();
    changed();
}

qint64 VellStore::importRules(const QByteArray& data)
{
    QList<Rule> rules = RulesFile::decode(data);
    for (qsizetype i = 0; i < rules.size(); ++i) {
        rules[i].id = 0;
        try {
            rules[i].validate();
        } catch (const VellError& refusal) {
            throw VellError::invalid(QStringLiteral("Rule %1 in the file: ").arg(i + 1) + refusal.errorDescription());
        }
    }
    db_->transaction([&] {
        for (const Rule& rule : rules)
            insertRule(rule);
    });
    loadRules();
    changed();
    return rules.size();
}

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
        removeHistoryBefore(*db_, before);
        recent_->removedBefore(before);
        if (journal_.isFollowed())
            journal({.kind = HistoryJournal::Entry::Kind::restart});
        db_->run(QStringLiteral("DELETE FROM traffic WHERE minute < ?"), {StoreRows::minuteOf(before)});
    });
    changed();
}

void VellStore::clearAllHistory()
{
    // Every row, whatever its time: one dated after now reads as now and
    // would stay in the recent periods the user just cleared.
    db_->transaction([&] {
        db_->run(QStringLiteral("DELETE FROM connections"));
        recent_->forget();
        if (journal_.isFollowed())
            journal({.kind = HistoryJournal::Entry::Kind::restart});
        db_->run(QStringLiteral("DELETE FROM traffic"));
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
        removed.connections = removeHistoryBefore(*db_, cutoff);
        recent_->removedBefore(cutoff);
        db_->run(QStringLiteral("DELETE FROM traffic WHERE minute < ?"), {StoreRows::minuteOf(cutoff)});
        removed.minutes = db_->changes();
        if (removed.connections + removed.minutes > 0 && journal_.isFollowed())
            journal({.kind = HistoryJournal::Entry::Kind::restart});
    });
    if (removed.connections + removed.minutes > 0)
        changed();
    return removed;
}
