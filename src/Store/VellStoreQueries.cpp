// The read side: every query answers its empty value on a database error.
#include "Store/VellStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "Store/RecentBusiest.h"
#include "Store/StoreReads.h"
#include "Store/StoreRows.h"
#include "Store/StoredTimes.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

using StoreRows::rowsAs;

QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// Tags each value with its kind, so the integer 1, the real 1 and the text "1" add different
// digest text. A blob adds only its byte count, not its bytes.
QString rendered(const SQLValue& value)
{
    switch (value.kind()) {
    case SQLValue::Kind::integer: return QStringLiteral("int(%1)").arg(value.intPayload());
    case SQLValue::Kind::real: return QStringLiteral("real(") + SQLValue::realText(value.realPayload()) + u')';
    case SQLValue::Kind::text: return QStringLiteral("text(") + quoted(value.textPayload()) + u')';
    case SQLValue::Kind::blob: return QStringLiteral("blob(%1 bytes)").arg(value.blobPayload().size());
    case SQLValue::Kind::null: break;
    }
    return QStringLiteral("null");
}

// apps()' order: newest last seen first, a last seen that is no real time
// (long past, see StoredTimes; NULL comes last) after every real one, and
// apps seen at the same time by key. KeptApps keeps the same order.
QString appOrder()
{
    // The CASE gives NULL for a time that is no real time, and SQLite sorts NULL last under DESC.
    // The trailing key breaks ties between equal times.
    return QStringLiteral(" ORDER BY CASE WHEN ") + StoredTimes::isReal(QStringLiteral("last_seen")) +
           QStringLiteral(" THEN last_seen END DESC, key");
}

} // namespace

QList<AppRecord> VellStore::apps() const
{
    return rowsAs(*db_, QStringLiteral("SELECT * FROM apps") + appOrder(), {}, StoreRows::app);
}

// Uses the in-memory write numbers, not the table, to choose the keys. For example, with
// appWrites_ at 5 and `writes` at 3, it picks each app whose last write was numbered 4 or 5.
VellStore::AppsWritten VellStore::appsWrittenSince(quint64 writes) const
{
    AppsWritten written;
    // The caller is already current, or ahead, so the answer is empty without touching the
    // database.
    if (writes >= appWrites_)
        return written;
    // Built next to written.keys so the lookup needs one bound argument; json_each unpacks it back
    // into keys inside SQLite.
    QJsonArray keys;
    for (auto it = appWrittenAt_.cbegin(); it != appWrittenAt_.cend(); ++it) {
        if (*it > writes) {
            written.keys.append(it.key());
            keys.append(it.key());
        }
    }
    // One statement for any number of keys: they go in as one JSON array.
    written.apps = rowsAs(*db_, QStringLiteral("SELECT * FROM apps WHERE key IN (SELECT value FROM json_each(?))"),
                          {QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact))}, StoreRows::app);
    return written;
}

QList<AppRecord> VellStore::recentAppNames(qint64 limit, const QString& also) const
{
    const auto named = [](const SQLRow& row) {
        AppRecord app;
        app.key = row.str(QStringLiteral("key"));
        app.name = row.str(QStringLiteral("name"));
        return app;
    };
    // apps()' order, ties included: every app of one look shares its
    // last_seen, and without the key the cap would cut among them in the
    // table's own order.
    QList<AppRecord> apps = rowsAs(
        *db_, QStringLiteral("SELECT key, name FROM apps") + appOrder() + QStringLiteral(" LIMIT ?"),
        {std::max<qint64>(limit, 0)}, +named);
    // An empty `also` adds nothing. A key already among the first `limit` apps is not read twice.
    // A negative limit is clamped to 0, so the answer is then only the `also` app.
    const bool listed = std::any_of(apps.begin(), apps.end(), [&](const AppRecord& app) { return app.key == also; });
    if (!also.isEmpty() && !listed)
        apps += rowsAs(*db_, QStringLiteral("SELECT key, name FROM apps WHERE key = ?"), {also}, +named);
    return apps;
}

qint64 VellStore::appCount() const
{
    return db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM apps"));
}

QList<ConnRecord> VellStore::connections(const QString& search, std::optional<double> from, std::optional<double> to,
                                         const std::optional<QString>& appKey, qint64 limit) const
{
    return StoreReads(*db_).connections(search, from, to, appKey, limit);
}

qint64 VellStore::connectionCount() const
{
    return db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM connections"));
}

VellStore::RecentCount VellStore::recentCount(double from, qint64 limit) const
{
    try {
        // The inner select keeps the newest `limit` rows, and the outer one counts them and their
        // distinct app keys. `from` binds to the atOrAfter placeholder, then `limit` binds to
        // LIMIT. Any error falls through to {0, 0}.
        const auto rows = db_->query(QStringLiteral("SELECT COUNT(*) AS n, COUNT(DISTINCT app_key) AS apps FROM "
                                                    "(SELECT app_key FROM connections WHERE ") +
                                         StoredTimes::atOrAfter(QStringLiteral("last_seen")) +
                                         QStringLiteral(" ORDER BY last_seen DESC LIMIT ?)"),
                                     {from, limit});
        if (!rows.empty())
            return {rows.front().intValue(QStringLiteral("n")).value_or(0),
                    rows.front().intValue(QStringLiteral("apps")).value_or(0)};
    } catch (...) {
    }
    return {};
}

QList<VellAlert> VellStore::alerts(qint64 limit, bool onlyOpen) const
{
    // Without onlyOpen, every status is listed under the same cap.
    const QString filter = onlyOpen ? QStringLiteral(" WHERE status = 'open'") : QString();
    return rowsAs(
        *db_, QStringLiteral("SELECT * FROM alerts") + filter + QStringLiteral(" ORDER BY time DESC, id DESC LIMIT ?"),
        {limit}, StoreRows::alert);
}

qint64 VellStore::openAlertCount() const
{
    return db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM alerts WHERE status = 'open'"));
}

QList<TrafficPoint> VellStore::traffic(double from, double to, qint64 bucketMinutes) const
{
    return StoreReads(*db_).traffic(from, to, bucketMinutes);
}

std::optional<double> VellStore::firstTrafficMinute(double to) const
{
    return StoreReads(*db_).firstTrafficMinute(to);
}

QList<BusyApp> VellStore::topApps(double from, double to, qint64 limit) const
{
    return StoreReads(*db_).topApps(from, to, limit);
}

QList<BusyApp> VellStore::recentTopApps(double seconds, double to, qint64 limit) const
{
    // Answered from RecentBusiest's kept state, without a query here; that object updates itself
    // from this store's history writes.
    return recent_->top(seconds, to, limit);
}

QList<KnownHost> VellStore::knownHostNames(qint64 limit) const
{
    return rowsAs(
        *db_, QStringLiteral("SELECT ip, name FROM hosts ORDER BY looked_up DESC LIMIT ?"), {limit},
        +[](const SQLRow& row) {
            return KnownHost{row.str(QStringLiteral("ip")), row.str(QStringLiteral("name"))};
        });
}

std::optional<OwnerInfo> VellStore::owner(const QString& address) const
{
    // Only the 2000 most recently fetched ranges are read, newest first. The loop then returns the
    // first range that covers the address, so the newest fetch wins. An address covered only by
    // older ranges gets none, as does an empty table.
    const QList<OwnerInfo> owners = rowsAs(
        *db_, QStringLiteral("SELECT * FROM owners ORDER BY fetched DESC LIMIT 2000"), {}, +[](const SQLRow& row) {
            return OwnerInfo{row.str(QStringLiteral("name")),
                             row.str(QStringLiteral("org")),
                             row.str(QStringLiteral("country")),
                             row.str(QStringLiteral("start")),
                             row.str(QStringLiteral("end")),
                             row.str(QStringLiteral("registry")),
                             row.doubleValue(QStringLiteral("fetched")).value_or(0)};
        });
    for (const OwnerInfo& info : owners) {
        if (OwnerLookup::covers(info, address))
            return info;
    }
    return std::nullopt;
}

QString VellStore::digest() const
{
    // Each table is ordered by its key columns, so the row order doesn't depend on how SQLite
    // happens to return rows. For rules and alerts, the id follows insertion order.
    static const std::pair<const char*, const char*> tables[] = {
        {"apps", "key"},       {"connections", "day,app_key,proto,remote_ip,remote_port"},
        {"traffic", "minute"}, {"rules", "id"},
        {"alerts", "id"},
    };
    QString text;
    for (const auto& [table, order] : tables) {
        std::vector<SQLRow> rows;
        try {
            rows = db_->query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
        } catch (...) {
            continue; // a table that cannot be read adds nothing
        }
        for (const SQLRow& row : rows) {
            // Columns are sorted by name, so the column order of the schema doesn't change the
            // digest.
            QStringList columns = row.columns();
            std::sort(columns.begin(), columns.end());
            QStringList cells;
            cells.reserve(columns.size());
            for (const QString& column : columns)
                cells.append(column + u'=' + rendered(row.value(column)));
            // The table name prefix keeps equal-looking rows of different tables apart.
            text += QLatin1String(table) + u':' + cells.join(u'|') + u'\n';
        }
    }
    // Hashes the UTF-8 bytes; toHex gives lower-case ASCII, so reading it as Latin-1 is exact.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}
