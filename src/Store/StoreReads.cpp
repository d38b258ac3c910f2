// The history reads, shared by the store's own connection and the
// background reader's.
#include "Store/StoreReads.h"

#include "Store/HistoryJournal.h"
#include "Store/StoreRows.h"
#include "Store/StoredTimes.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

using StoreRows::rowsAs;

// A LIKE pattern that finds the term as it is: "%", "_" and the escape
// character itself match only themselves.
QString containsPattern(const QString& term)
{
    QString escaped;
    escaped.reserve(term.size() + 2);
    escaped += u'%';
    for (const QChar c : term) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    escaped += u'%';
    return escaped;
}

// A stored key as a query row would give it (up to a NUL, as SQLRow reads
// text).
QString keyText(const QByteArray& key)
{
    return QString::fromUtf8(key.constData(), qstrnlen(key.constData(), key.size()));
}

// Whether a period from `from` holds every row: none, or one from before
// every real time (StoredTimes::longPast).
bool fromTheStart(std::optional<double> from)
{
    return !from || !(*from > StoredTimes::longPast);
}

// Keeps the rows first seen (`column`) by `to`. A row first seen later than
// now (a clock set ahead, a damaged file) counts as first seen now, and the
// periods asked for end now, or did a moment before a read on another thread
// runs: only a row first seen after the end and by now is left out. A first
// seen that is no real time is long past and kept: text, blobs and +Inf lie
// above now, −Inf below the end, and NULL is asked for. Most rows pass the
// first comparison.
void addEnd(QString& sql, SQLArgs& args, const QString& column, double to)
{
    const double now = StoreRows::now();
    if (to >= now)
        return;
    sql += QStringLiteral(" AND (%1 <= ? OR %1 > ? OR %1 IS NULL)").arg(column);
    args.insert(args.end(), {to, now});
}

} // namespace

QList<ConnRecord> StoreReads::connections(const QString& search, std::optional<double> from, std::optional<double> to,
                                          const std::optional<QString>& appKey, qint64 limit) const
{
    // Only the connection's own columns and the app's name: the apps table
    // shares several column names, and a later column would win in the row.
    const QString select = QStringLiteral("SELECT c.*, COALESCE(a.name, c.app_key) AS app_name FROM connections c "
                                          "LEFT JOIN apps a ON a.key = c.app_key WHERE ");
    QString sql;
    SQLArgs args;
    if (to)
        addEnd(sql, args, QStringLiteral("c.first_seen"), *to);
    if (appKey) {
        sql += QStringLiteral(" AND c.app_key = ?");
        args.emplace_back(*appKey);
    }
    const QStringList terms = search.toLower().split(u' ', Qt::SkipEmptyParts);
    for (const QString& term : terms) {
        sql += QStringLiteral(" AND (lower(COALESCE(a.name, '')) LIKE ? ESCAPE '\\'"
                              " OR lower(c.app_key) LIKE ? ESCAPE '\\'"
                              " OR lower(c.host) LIKE ? ESCAPE '\\'"
                              " OR c.remote_ip LIKE ? ESCAPE '\\'"
                              " OR CAST(c.remote_port AS TEXT) = ?"
                              " OR c.proto = ?)");
        const QString pattern = containsPattern(term);
        args.insert(args.end(), {pattern, pattern, pattern, pattern, term, term});
    }
    // Rows seen last at the same time come newest row first, so that an
    // answer kept current from the writes (HistoryRows) can be the same.
    const QString newest = QStringLiteral(" ORDER BY c.last_seen DESC, c.id DESC LIMIT ?");
    const auto read = [&](const QString& lastSeen, SQLArgs first, const QString& order, qint64 most) {
        first.insert(first.end(), args.begin(), args.end());
        first.emplace_back(most);
        return rowsAs(db_, select + lastSeen + sql + order, first, StoreRows::connection);
    };
    if (!fromTheStart(from))
        return read(StoredTimes::atOrAfter(QStringLiteral("c.last_seen")), {*from}, newest, limit);
    // Every row: those last seen at a real time, newest first, then those
    // whose last seen is long past (all at the same time, so newest row
    // first), each part through conn_last. From one snapshot.
    try {
        return inSnapshot([&] {
            QList<ConnRecord> rows = read(StoredTimes::isReal(QStringLiteral("c.last_seen")), {}, newest, limit);
            // A negative limit, as in SQL, is none.
            if (limit < 0 || rows.size() < limit)
                rows += read(QStringLiteral("c.rowid IN (") +
                                 StoredTimes::notRealIds(QStringLiteral("connections"), QStringLiteral("last_seen")) +
                                 u')',
                             {}, QStringLiteral(" ORDER BY c.id DESC LIMIT ?"),
                             limit < 0 ? limit : limit - rows.size());
            return rows;
        });
    } catch (...) {
        return {};
    }
}

QList<TrafficPoint> StoreReads::traffic(double from, double to, qint64 bucketMinutes) const
{
    const qint64 width = std::max<qint64>(bucketMinutes, 1);
    // Summed here rather than by SUM, which fails on a sum past the 64-bit
    // range and reads a damaged count its own way. The minutes come in
    // order, so a bucket's minutes come together (a bucket is the minute
    // divided by the width, truncated, as SQLite divides integers).
    QList<TrafficPoint> points;
    std::optional<qint64> bucket;
    ByteSums::Sum in = 0;
    ByteSums::Sum out = 0;
    const auto close = [&] {
        if (bucket)
            points.append({double(*bucket) * 60.0, ByteSums::saturated(in), ByteSums::saturated(out)});
    };
    try {
        db_.each(QStringLiteral("SELECT minute, bytes_in, bytes_out FROM traffic WHERE minute BETWEEN ? AND ? "
                                "ORDER BY minute"),
                 {StoreRows::minuteOf(from), StoreRows::minuteOf(to)}, [&](sqlite3_stmt* row) {
                     const qint64 minute = sqlite3_column_int64(row, 0);
                     const qint64 at = minute / width * width;
                     if (bucket != at) {
                         close();
                         bucket = at;
                         in = out = 0;
                     }
                     in += ByteSums::storedCount(row, 1);
                     out += ByteSums::storedCount(row, 2);
                 });
    } catch (...) {
        return {};
    }
    close();
    return points;
}

std::optional<double> StoreReads::firstTrafficMinute(double to) const
{
    // One step down the primary key; MIN of no rows is NULL.
    try {
        const auto rows = db_.query(QStringLiteral("SELECT MIN(minute) AS first FROM traffic WHERE minute <= ?"),
                                    {StoreRows::minuteOf(to)});
        if (rows.empty())
            return std::nullopt;
        const std::optional<qint64> minute = rows.front().intValue(QStringLiteral("first"));
        if (!minute)
            return std::nullopt;
        return double(*minute) * 60.0;
    } catch (...) {
        return std::nullopt;
    }
}

void StoreReads::addRow(AppGroups& groups, sqlite3_stmt* row)
{
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
    const QByteArray view = QByteArray::fromRawData(key ? key : "", sqlite3_column_bytes(row, 0));
    auto group = groups.find(view);
    if (group == groups.end())
        group = groups.insert(QByteArray(view.constData(), view.size()), {});
    group->bytesIn += ByteSums::storedCount(row, 1);
    group->bytesOut += ByteSums::storedCount(row, 2);
    ++group->rows;
}

StoreReads::AppGroups StoreReads::appGroups(double from, double to) const
{
    AppGroups groups;
    const auto add = [&](sqlite3_stmt* row) { addRow(groups, row); };
    // A period that starts at or before the earliest row takes every row.
    // Walking conn_last for a condition true of all of them costs far more
    // than one plain pass over the table; otherwise the period's rows are
    // found through conn_last. Summed here rather than by SUM, which fails
    // on a sum past the 64-bit range and reads a damaged count its own way.
    // A last seen that is no real time is long past, in a period from the
    // start only (see StoredTimes).
    QString sql = QStringLiteral("SELECT app_key, bytes_in, bytes_out FROM connections");
    SQLArgs args;
    if (fromTheStart(from)) {
        sql += QStringLiteral(" NOT INDEXED WHERE 1");
    } else {
        // Whether any row is last seen at no real time: a pass over every
        // row then leaves those out, at a cost per row a sound file spares.
        const auto rows = db_.query(
            QStringLiteral("SELECT (SELECT MIN(last_seen) FROM connections WHERE ") +
            StoredTimes::isReal(QStringLiteral("last_seen")) + QStringLiteral(") AS earliest, EXISTS (") +
            StoredTimes::notRealIds(QStringLiteral("connections"), QStringLiteral("last_seen")) +
            QStringLiteral(") AS unreal"));
        const std::optional<double> earliest = rows.empty() ? std::nullopt
                                                            : rows.front().doubleValue(QStringLiteral("earliest"));
        const bool unreal = !rows.empty() && rows.front().boolValue(QStringLiteral("unreal"));
        if (!earliest || from <= *earliest) {
            sql += QStringLiteral(" NOT INDEXED WHERE 1");
            if (unreal)
                sql += QStringLiteral(" AND ") + StoredTimes::isReal(QStringLiteral("last_seen"));
        } else {
            sql += QStringLiteral(" WHERE ") + StoredTimes::atOrAfter(QStringLiteral("last_seen"));
            args.emplace_back(from);
        }
    }
    addEnd(sql, args, QStringLiteral("first_seen"), to);
    db_.each(sql, args, add);
    return groups;
}

qint64 StoreReads::historySeq() const
{
    try {
        const auto rows = db_.query(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {HistoryJournal::seqKey});
        return HistoryJournal::seqOf(rows.empty() ? std::nullopt : rows.front().string(QStringLiteral("value")));
    } catch (...) {
        return 0;
    }
}

std::optional<double> StoreReads::latestLastSeen() const
{
    const auto rows = db_.query(QStringLiteral("SELECT MAX(last_seen) AS latest FROM connections WHERE ") +
                                StoredTimes::isReal(QStringLiteral("last_seen")));
    return rows.empty() ? std::nullopt : rows.front().doubleValue(QStringLiteral("latest"));
}

std::optional<qint64> StoreReads::latestMinute() const
{
    const auto rows = db_.query(QStringLiteral("SELECT MAX(minute) AS latest FROM traffic"));
    return rows.empty() ? std::nullopt : rows.front().intValue(QStringLiteral("latest"));
}

bool StoreReads::begin() const
{
    if (db_.inTransaction())
        return false;
    db_.exec(QStringLiteral("BEGIN"));
    return true;
}

void StoreReads::end(bool own, bool ok) const
{
    if (!own)
        return;
    try {
        db_.exec(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    } catch (...) {
        // A read that was stopped may have ended the transaction already.
        if (db_.inTransaction()) {
            try {
                db_.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        if (ok)
            throw;
    }
}

QList<BusyApp> StoreReads::topApps(double from, double to, qint64 limit) const
{
    // Summed per app, with the few busiest named afterwards, rather than by
    // a grouped join, whose SUM fails on a sum past the 64-bit range.
    try {
        return busiest(appGroups(from, to), limit);
    } catch (...) {
        return {};
    }
}

QList<BusyApp> StoreReads::busiest(const AppGroups& groups, qint64 limit) const
{
    using Entry = AppGroups::const_iterator;
    std::vector<Entry> order;
    order.reserve(size_t(groups.size()));
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        order.push_back(it);
    // Equal totals by descending key, the keys compared as bytes (SQLite's
    // BINARY collation): the order a grouped join over the rows gives them.
    const auto before = [](Entry a, Entry b) {
        const ByteSums::Sum totalA = a->bytesIn + a->bytesOut, totalB = b->bytesIn + b->bytesOut;
        if (totalA != totalB)
            return totalA > totalB;
        return b.key() < a.key();
    };
    const size_t count = size_t(std::clamp<qint64>(limit, 0, qint64(order.size())));
    std::partial_sort(order.begin(), order.begin() + qsizetype(count), order.end(), before);
    order.resize(count);
    if (order.empty())
        return {};

    QString sql = QStringLiteral("SELECT key, name FROM apps WHERE key IN (?");
    SQLArgs args;
    for (const Entry e : order) {
        if (!args.empty())
            sql += QStringLiteral(", ?");
        args.emplace_back(keyText(e.key()));
    }
    sql += u')';
    QHash<QString, QString> names;
    for (const SQLRow& row : db_.query(sql, args))
        names.insert(row.str(QStringLiteral("key")), row.str(QStringLiteral("name")));
    QList<BusyApp> out;
    out.reserve(qsizetype(count));
    for (const Entry e : order) {
        const QString key = keyText(e.key());
        out.append(BusyApp{names.value(key, key), key, ByteSums::saturated(e->bytesIn),
                           ByteSums::saturated(e->bytesOut)});
    }
    return out;
}
