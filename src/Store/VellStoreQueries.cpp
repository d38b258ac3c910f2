// The read side: every query answers its empty value on a database error.
#include "Store/VellStore.h"

#include "Store/StoreRows.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

template <class T>
QList<T> rowsAs(SQLiteDB& db, const QString& sql, const SQLArgs& args, T (*read)(const SQLRow&))
{
    QList<T> out;
    try {
        const auto rows = db.query(sql, args);
        out.reserve(qsizetype(rows.size()));
        for (const SQLRow& row : rows)
            out.append(read(row));
    } catch (...) {
        out.clear();
    }
    return out;
}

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

} // namespace

QList<AppRecord> VellStore::apps() const
{
    return rowsAs(*db_, QStringLiteral("SELECT * FROM apps ORDER BY last_seen DESC"), {}, StoreRows::app);
}

qint64 VellStore::appCount() const
{
    return db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM apps"));
}

QList<ConnRecord> VellStore::connections(const QString& search, std::optional<double> from,
                                         std::optional<double> to, const std::optional<QString>& appKey,
                                         qint64 limit) const
{
    // Only the connection's own columns and the app's name: the apps table
    // shares several column names, and a later column would win in the row.
    QString sql = QStringLiteral("SELECT c.*, COALESCE(a.name, c.app_key) AS app_name FROM connections c "
                                 "LEFT JOIN apps a ON a.key = c.app_key WHERE 1");
    SQLArgs args;
    if (from) {
        sql += QStringLiteral(" AND c.last_seen >= ?");
        args.emplace_back(*from);
    }
    if (to) {
        sql += QStringLiteral(" AND c.first_seen <= ?");
        args.emplace_back(*to);
    }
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
    sql += QStringLiteral(" ORDER BY c.last_seen DESC LIMIT ?");
    args.emplace_back(limit);
    return rowsAs(*db_, sql, args, StoreRows::connection);
}

qint64 VellStore::connectionCount() const
{
    return db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM connections"));
}

VellStore::RecentCount VellStore::recentCount(double from, qint64 limit) const
{
    try {
        const auto rows = db_->query(QStringLiteral("SELECT COUNT(*) AS n, COUNT(DISTINCT app_key) AS apps FROM "
                                                    "(SELECT app_key FROM connections WHERE last_seen >= ? "
                                                    "ORDER BY last_seen DESC LIMIT ?)"),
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
    const QString filter = onlyOpen ? QStringLiteral(" WHERE status = 'open'") : QString();
    return rowsAs(*db_, QStringLiteral("SELECT * FROM alerts") + filter + QStringLiteral(" ORDER BY time DESC, id DESC LIMIT ?"),
                  {limit}, StoreRows::alert);
}

qint64 VellStore::openAlertCount() const
{
    return db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM alerts WHERE status = 'open'"));
}

QList<TrafficPoint> VellStore::traffic(double from, double to, qint64 bucketMinutes) const
{
    // The width is bound as an integer so that the division stays integral.
    const qint64 width = std::max<qint64>(bucketMinutes, 1);
    return rowsAs(*db_,
                  QStringLiteral("SELECT (minute / ?) * ? AS bucket, SUM(bytes_in) AS bytes_in, "
                                 "SUM(bytes_out) AS bytes_out FROM traffic WHERE minute BETWEEN ? AND ? "
                                 "GROUP BY bucket ORDER BY bucket"),
                  {width, width, StoreRows::minuteOf(from), StoreRows::minuteOf(to)},
                  +[](const SQLRow& row) {
                      return TrafficPoint{double(row.intValue(QStringLiteral("bucket")).value_or(0)) * 60.0,
                                          row.intValue(QStringLiteral("bytes_in")).value_or(0),
                                          row.intValue(QStringLiteral("bytes_out")).value_or(0)};
                  });
}

std::optional<double> VellStore::firstTrafficMinute(double to) const
{
    // One step down the primary key; MIN of no rows is NULL.
    try {
        const auto rows = db_->query(QStringLiteral("SELECT MIN(minute) AS first FROM traffic WHERE minute <= ?"),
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

QList<BusyApp> VellStore::topApps(double from, double to, qint64 limit) const
{
    // Grouping by "+app_key" (the same value) keeps the planner from walking
    // the whole table in conn_app order to save a sort; the period's rows are
    // found through conn_last instead.
    return rowsAs(*db_,
                  QStringLiteral("SELECT c.app_key AS key, COALESCE(a.name, c.app_key) AS name, "
                                 "SUM(c.bytes_in) AS bytes_in, SUM(c.bytes_out) AS bytes_out "
                                 "FROM connections c LEFT JOIN apps a ON a.key = c.app_key "
                                 "WHERE c.last_seen >= ? AND c.first_seen <= ? GROUP BY +c.app_key "
                                 "ORDER BY SUM(c.bytes_in) + SUM(c.bytes_out) DESC LIMIT ?"),
                  {from, to, limit}, +[](const SQLRow& row) {
                      return BusyApp{row.str(QStringLiteral("name")), row.str(QStringLiteral("key")),
                                     row.intValue(QStringLiteral("bytes_in")).value_or(0),
                                     row.intValue(QStringLiteral("bytes_out")).value_or(0)};
                  });
}

QList<KnownHost> VellStore::knownHostNames(qint64 limit) const
{
    return rowsAs(*db_, QStringLiteral("SELECT ip, name FROM hosts ORDER BY looked_up DESC LIMIT ?"), {limit},
                  +[](const SQLRow& row) {
                      return KnownHost{row.str(QStringLiteral("ip")), row.str(QStringLiteral("name"))};
                  });
}

std::optional<OwnerInfo> VellStore::owner(const QString& address) const
{
    const QList<OwnerInfo> owners =
        rowsAs(*db_, QStringLiteral("SELECT * FROM owners ORDER BY fetched DESC LIMIT 2000"), {},
               +[](const SQLRow& row) {
                   return OwnerInfo{row.str(QStringLiteral("name")), row.str(QStringLiteral("org")),
                                    row.str(QStringLiteral("country")), row.str(QStringLiteral("start")),
                                    row.str(QStringLiteral("end")), row.str(QStringLiteral("registry")),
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
    static const std::pair<const char*, const char*> tables[] = {
        {"apps", "key"},
        {"connections", "day,app_key,proto,remote_ip,remote_port"},
        {"traffic", "minute"},
        {"rules", "id"},
        {"alerts", "id"},
    };
    QString text;
    for (const auto& [table, order] : tables) {
        std::vector<SQLRow> rows;
        try {
            rows = db_->query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
        } catch (...) {
            continue;  // a table that cannot be read adds nothing
        }
        for (const SQLRow& row : rows) {
            QStringList columns = row.columns();
            std::sort(columns.begin(), columns.end());
            QStringList cells;
            cells.reserve(columns.size());
            for (const QString& column : columns)
                cells.append(column + u'=' + rendered(row.value(column)));
            text += QLatin1String(table) + u':' + cells.join(u'|') + u'\n';
        }
    }
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}
