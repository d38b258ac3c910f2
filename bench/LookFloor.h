/*
 * Times a look's database work at its cheapest. fillHistory first loads a history table of the
 * chosen size in one statement. A LookFloor on the same connection then prepares its three
 * statements once and groups its flows by app. Each write runs one look as a single transaction,
 * repeating the same flows with new times and byte counts.
 */
#pragma once

// The floor of a look's writes: the same rows the monitor writes (one
// history upsert per flow, one update per app, one traffic minute) written
// the cheapest way SQLite allows, with statements prepared once, arguments
// bound without copies, in one transaction. A look's own cost is judged
// against it.
#include "Store/VellStore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <sqlite3.h>

#include <cstdlib>

class LookFloor {
public:
    // A store's history as a long-running monitor leaves it: `rows` rows
    // over the 90 days before `end`, spread over the apps `prefix` 0 to
    // `apps` - 1 and 50,000 addresses.
    static void fillHistory(SQLiteDB& db, int rows, int apps, const QString& prefix, double end)
    {
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                   "INSERT INTO connections(day, app_key, proto, remote_ip, remote_port, local_port, host, iface, "
                   "first_seen, last_seen, bytes_in, bytes_out, seen_count) "
                   "SELECT date(? - (i % 90) * 86400, 'unixepoch', 'localtime'), ? || (i % ?), "
                   "'tcp', '10.' || (i / 65536 % 256) || '.' || (i / 256 % 256) || '.' || (i % 256), "
                   "443 + i % 7, NULL, '', 'en0', ? - (i % 90) * 86400, ? - (i % 90) * 86400, i, i, 1 "
                   "FROM n"),
               {rows, end, prefix, apps, end, end});
    }

    // One flow of the look; it is held in flows_ and bound from there without copying its bytes.
    struct Flow {
        QByteArray app;
        QByteArray address;
        QByteArray host;
        qint64 localPort = 0;
    };

    LookFloor(sqlite3* db, QList<Flow> flows) : db_(db), flows_(std::move(flows))
    {
        history_ = prepare(
            "INSERT INTO connections(day, app_key, proto, remote_ip, remote_port, local_port, host, iface, "
            "first_seen, last_seen, bytes_in, bytes_out, seen_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1) "
            "ON CONFLICT(day, app_key, proto, remote_ip, remote_port) DO UPDATE SET "
            "last_seen = max(last_seen, excluded.last_seen), bytes_in = bytes_in + excluded.bytes_in, "
            "bytes_out = bytes_out + excluded.bytes_out, seen_count = seen_count + 1, "
            "host = CASE WHEN host = '' THEN excluded.host ELSE host END, "
            "iface = CASE WHEN excluded.iface = '' THEN iface ELSE excluded.iface END");
        touch_ = prepare("UPDATE apps SET last_seen = max(last_seen, ?), bytes_in = bytes_in + ?, "
                         "bytes_out = bytes_out + ? WHERE key = ?");
        traffic_ = prepare("INSERT INTO traffic(minute, bytes_in, bytes_out) VALUES (?, ?, ?) ON CONFLICT(minute) "
                           "DO UPDATE SET bytes_in = bytes_in + excluded.bytes_in, "
                           "bytes_out = bytes_out + excluded.bytes_out");
        // apps_ keeps each app once and flowsOfApp_ counts its flows. Flows of apps a, b, a give
        // apps_ a, b with counts 2 and 1, so write adds twice the bytes to a.
        for (const Flow& flow : flows_) {
            if (!flowsOfApp_.contains(flow.app))
                apps_.append(flow.app);
            ++flowsOfApp_[flow.app];
        }
    }
    ~LookFloor()
    {
        for (sqlite3_stmt* st : {history_, touch_, traffic_})
            sqlite3_finalize(st);
    }
    LookFloor(const LookFloor&) = delete;
    LookFloor& operator=(const LookFloor&) = delete;

    // One look in which every flow moved `in` and `out` bytes.
    void write(double now, qint64 in, qint64 out)
    {
        const QByteArray day = VellStore::day(now).toUtf8();
        // BEGIN IMMEDIATE takes the write lock before the first statement, so the whole look
        // commits once instead of once per statement.
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const Flow& flow : flows_) {
            text(history_, 1, day);
            text(history_, 2, flow.app);
            sqlite3_bind_text(history_, 3, "tcp", 3, SQLITE_STATIC);
            text(history_, 4, flow.address);
            sqlite3_bind_int64(history_, 5, 443);
            sqlite3_bind_int64(history_, 6, flow.localPort);
            text(history_, 7, flow.host);
            sqlite3_bind_text(history_, 8, "en0", 3, SQLITE_STATIC);
            sqlite3_bind_double(history_, 9, now);
            sqlite3_bind_double(history_, 10, now);
            sqlite3_bind_int64(history_, 11, in);
            sqlite3_bind_int64(history_, 12, out);
            // A second write on the same local day for the same app, address and port hits ON
            // CONFLICT. It then adds the bytes and one sighting to the existing row instead of
            // inserting.
            step(history_);
        }
        for (const QByteArray& app : apps_) {
            // An app with no row in apps makes the UPDATE match nothing, which still ends in
            // SQLITE_DONE.
            const qint64 flows = flowsOfApp_.value(app);
            sqlite3_bind_double(touch_, 1, now);
            sqlite3_bind_int64(touch_, 2, in * flows);
            sqlite3_bind_int64(touch_, 3, out * flows);
            text(touch_, 4, app);
            step(touch_);
        }
        // The minute is now truncated to whole minutes, e.g. 1719914400 / 60 = 28665240, so writes
        // within one minute add into the same traffic row.
        sqlite3_bind_int64(traffic_, 1, qint64(now / 60));
        sqlite3_bind_int64(traffic_, 2, in * flows_.size());
        sqlite3_bind_int64(traffic_, 3, out * flows_.size());
        step(traffic_);
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            std::abort();
        return st;
    }
    static void text(sqlite3_stmt* st, int i, const QByteArray& bytes)
    {
        sqlite3_bind_text(st, i, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    }
    // Any outcome but SQLITE_DONE aborts the run. The reset lets the statement run again, and its
    // bindings stay until the next write binds them anew.
    static void step(sqlite3_stmt* st)
    {
        if (sqlite3_step(st) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(st);
    }

    sqlite3* db_;
    QList<Flow> flows_;
    QList<QByteArray> apps_; // in order of first appearance
    QHash<QByteArray, qint64> flowsOfApp_;
    sqlite3_stmt* history_;
    sqlite3_stmt* touch_;
    sqlite3_stmt* traffic_;
};
