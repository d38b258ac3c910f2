// The writes the monitor makes during a look, and the answers of the two
// lookup services.
#include "Store/VellStore.h"

#include "Store/ByteSums.h"
#include "Store/RecentBusiest.h"
#include "Store/StoreRows.h"
#include "Store/StoredTimes.h"

#include "Capture/ReverseDNS.h"

#include <algorithm>

std::optional<AppRecord> VellStore::app(const QString& key) const
{
    try {
        const auto rows = db_->query(QStringLiteral("SELECT * FROM apps WHERE key = ?"), {key});
        if (rows.empty())
            return std::nullopt;
        return StoreRows::app(rows.front());
    } catch (...) {
        return std::nullopt;
    }
}

void VellStore::insertApp(const AppIdentity& app, AppStatus status, double at)
{
    appWrittenAt_.insert(app.key, ++appWrites_);
    // DO NOTHING only for the key's conflict: a NOT NULL failure still throws.
    db_->run(QStringLiteral("INSERT INTO apps(key, name, path, bundle_id, builtin, first_seen, last_seen, status) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(key) DO NOTHING"),
             {app.key, app.name, app.path, app.bundleID, app.builtIn, at, at, AppStatuses::text(status)});
}

void VellStore::touchApp(const QString& key, double at, qint64 bytesIn, qint64 bytesOut)
{
    // Before the write: a write that fails or is rolled back is read again
    // all the same, and reads as it was.
    appWrittenAt_.insert(key, ++appWrites_);
    // Added by count_plus rather than by SQL's +, which turns a sum past the
    // 64-bit range into a real and adds to a damaged cell as it stands: the
    // counts stay integers, stop at the limit and grow from what every
    // reader reads (here, in history rows and in traffic minutes). The times
    // by the rules of StoredTimes, which read a damaged cell as every reader
    // does and let a time after now age from this write.
    const double now = StoreRows::now();
    db_->run(QStringLiteral("UPDATE apps SET first_seen = time_first(first_seen, ?, ?), "
                            "last_seen = time_last(last_seen, ?, ?), "
                            "bytes_in = count_plus(bytes_in, ?), "
                            "bytes_out = count_plus(bytes_out, ?) WHERE key = ?"),
             {at, now, at, now, bytesIn, bytesOut, key});
}

void VellStore::recordConnection(const QString& app, NetProto proto, const Endpoint& remote,
                                 std::optional<qint64> localPort, const QString& host, const QString& iface, double at,
                                 qint64 bytesIn, qint64 bytesOut)
{
    // A followed write goes into the file with its transaction's number.
    const bool followed = journal_.isFollowed();
    if (followed && !db_->inTransaction()) {
        db_->transaction([&] { recordConnection(app, proto, remote, localPort, host, iface, at, bytesIn, bytesOut); });
        return;
    }
    const QString dayKey = day(at);
    const QString protoText = NetProtos::text(proto);
    const qint64 port = remote.port.value_or(-1);
    // The busiest apps kept for the last hour need the row as it was, and so
    // do the followers of history (below).
    std::optional<RecentBusiest::Row> before;
    if (recent_->isKept() || followed) {
        const auto rows = db_->query(QStringLiteral("SELECT first_seen, last_seen, bytes_in, bytes_out FROM "
                                                    "connections WHERE day = ? AND app_key = ? AND proto = ? "
                                                    "AND remote_ip = ? AND remote_port = ?"),
                                     {dayKey, app, protoText, remote.address, port});
        if (!rows.empty())
            before = RecentBusiest::Row{StoredTimes::storedTime(rows.front().value(QStringLiteral("first_seen"))),
                                        StoredTimes::storedTime(rows.front().value(QStringLiteral("last_seen"))),
                                        ByteSums::storedCount(rows.front().value(QStringLiteral("bytes_in"))),
                                        ByteSums::storedCount(rows.front().value(QStringLiteral("bytes_out")))};
    }
    const double now = StoreRows::now();
    // The first host name found for a destination sticks; a later interface
    // name replaces an earlier one unless it is empty.
    db_->run(
        QStringLiteral("INSERT INTO connections(day, app_key, proto, remote_ip, remote_port, local_port, host, iface, "
                       "first_seen, last_seen, bytes_in, bytes_out, seen_count) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1) "
                       "ON CONFLICT(day, app_key, proto, remote_ip, remote_port) DO UPDATE SET "
                       "first_seen = time_first(first_seen, excluded.first_seen, ?), "
                       "last_seen = time_last(last_seen, excluded.last_seen, ?), "
                       "bytes_in = count_plus(bytes_in, excluded.bytes_in), "
                       "bytes_out = count_plus(bytes_out, excluded.bytes_out), "
                       "seen_count = count_plus(seen_count, 1), "
                       "host = CASE WHEN host = '' THEN excluded.host ELSE host END, "
                       "iface = CASE WHEN excluded.iface = '' THEN iface ELSE excluded.iface END"),
        {dayKey, app, protoText, remote.address, port, localPort, host, iface, at, at, bytesIn, bytesOut, now, now});
    recent_->wrote(app, before, at, now, bytesIn, bytesOut);
    if (!followed)
        return;
    // A row of the day is in every period that holds the day, before the
    // write as after it, unless its last seen lay before the day (long past,
    // or damaged): then it comes into them now with all its bytes, which a
    // follower adding this write's bytes would miss.
    if (before && before->lastSeen < dayStart(at))
        journal({.kind = HistoryJournal::Entry::Kind::restart});
    else
        journal(
            {.kind = HistoryJournal::Entry::Kind::row, .key = app, .at = at, .bytesIn = bytesIn, .bytesOut = bytesOut});
}

void VellStore::addTraffic(double at, qint64 bytesIn, qint64 bytesOut)
{
    if (bytesIn < 1 && bytesOut < 1)
        return;
    const bool followed = journal_.isFollowed();
    if (followed && !db_->inTransaction()) {
        db_->transaction([&] { addTraffic(at, bytesIn, bytesOut); });
        return;
    }
    if (followed)
        journal({.kind = HistoryJournal::Entry::Kind::minute,
                 .minute = StoreRows::minuteOf(at),
                 .bytesIn = bytesIn,
                 .bytesOut = bytesOut});
    db_->run(QStringLiteral("INSERT INTO traffic(minute, bytes_in, bytes_out) VALUES (?, ?, ?) "
                            "ON CONFLICT(minute) DO UPDATE SET "
                            "bytes_in = count_plus(bytes_in, excluded.bytes_in), "
                            "bytes_out = count_plus(bytes_out, excluded.bytes_out)"),
             {StoreRows::minuteOf(at), bytesIn, bytesOut});
}

qint64 VellStore::addAlert(const VellAlert& alert)
{
    return db_->run(QStringLiteral("INSERT INTO alerts(time, kind, app_key, app_name, title, detail, remote, status) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {alert.time, AlertKinds::text(alert.kind), alert.appKey, alert.appName, alert.title, alert.detail,
                     alert.remote, AlertStatuses::text(alert.status)});
}

bool VellStore::alertExists(AlertKind kind, const QString& appKey, const std::optional<QString>& remote,
                            std::optional<double> since) const
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM alerts WHERE kind = ? AND app_key = ?");
    SQLArgs args{AlertKinds::text(kind), appKey};
    if (remote) {
        sql += QStringLiteral(" AND remote = ?");
        args.emplace_back(*remote);
    }
    if (since) {
        sql += QStringLiteral(" AND ") + StoredTimes::atOrAfter(QStringLiteral("time"));
        args.emplace_back(*since);
    }
    return db_->scalarInt(sql, args) > 0;
}

void VellStore::setHostName(const QString& ip, const QString& name)
{
    setHostNames({{ip, name}});
}

std::optional<qsizetype> VellStore::setHostNames(const QList<std::pair<QString, QString>>& names, qsizetype rows)
{
    if (names.isEmpty())
        return 0;
    // One transaction for all of them: a busy machine gets hundreds of
    // answers a look, and a commit each would cost more than the writes.
    // The first failure ends the write and rolls all of it back: the names
    // after it would most likely fail the same way (another program's lock,
    // a full disk, a failing trigger), each at a cost, and writing a name
    // twice changes nothing, so a caller that keeps the names after a failure
    // loses none by writing them all again.
    qsizetype whole = 0;
    const auto write = [&] {
        qsizetype left = rows;
        for (const auto& [ip, name] : names) {
            if (left < 1)
                return;
            unnamed_.remove(ip);
            db_->run(QStringLiteral("INSERT INTO hosts(ip, name, looked_up) VALUES (?, ?, ?) ON CONFLICT(ip) "
                                    "DO UPDATE SET name = excluded.name, looked_up = excluded.looked_up"),
                     {ip, name, StoreRows::now()});
            --left;
            // An empty name leaves the rows as they are, and would find the
            // same rows again on every write.
            if (!name.isEmpty()) {
                if (journal_.isFollowed())
                    journal({.kind = HistoryJournal::Entry::Kind::named, .key = ip, .name = name});
                // As many as the write has left: a program that reached one
                // address on thousands of ports leaves as many rows to name,
                // and one statement for all of them would hold the caller as
                // long.
                const qsizetype most = std::max<qsizetype>(left, 1);
                db_->run(QStringLiteral("UPDATE connections SET host = ? WHERE id IN "
                                        "(SELECT id FROM connections WHERE remote_ip = ? AND host = '' LIMIT ?)"),
                         {name, ip, most});
                const qsizetype named = db_->changes();
                if (named == most)
                    return; // rows may be left for the next write
                left -= named;
            }
            ++whole;
        }
    };
    try {
        db_->withinTransaction(write);
    } catch (...) {
        return std::nullopt;
    }
    return whole;
}

std::optional<QString> VellStore::cachedHost(const QString& ip) const
{
    if (unnamed_.contains(ip))
        return std::nullopt;
    try {
        const auto rows = db_->query(QStringLiteral("SELECT name FROM hosts WHERE ip = ?"), {ip});
        const QString name = rows.empty() ? QString() : rows.front().str(QStringLiteral("name"));
        if (name.isEmpty()) {
            // Bounded: a machine that talks to ever new addresses asks the
            // table again after a while.
            if (unnamed_.size() >= 20000)
                unnamed_.clear();
            unnamed_.insert(ip);
            return std::nullopt;
        }
        // Later looks then find it in the resolver's cache.
        ReverseDNS::shared().preload(ip, name);
        return name;
    } catch (...) {
        return std::nullopt;
    }
}

void VellStore::saveOwner(const OwnerInfo& info)
{
    try {
        db_->run(QStringLiteral("INSERT INTO owners(start, \"end\", name, org, country, registry, fetched) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(start, \"end\") DO UPDATE SET "
                                "name = excluded.name, org = excluded.org, country = excluded.country, "
                                "registry = excluded.registry, fetched = excluded.fetched"),
                 {info.start, info.end, info.name, info.org, info.country, info.registry, info.fetched});
    } catch (...) {
    }
    changed();
}
