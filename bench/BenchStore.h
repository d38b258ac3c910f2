#pragma once

// The benchmarks' stores: 1,000,000 history rows, 100,000 alerts and 200,000
// traffic minutes (about 139 days), with 300 apps, 50,000 addresses and 5,000
// owner ranges, or a tenth of the rows of each table but the apps and
// addresses. Each size is built once per run, in a temporary folder.
#include "Store/VellStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>

namespace BenchStore {

constexpr double endTime = 1719914400; // "now" of every benchmark
constexpr int appCount = 300;
constexpr int addressPool = 50000;

inline QString address(int i)
{
    return QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255);
}

// Bulk loading with reused prepared statements in one transaction: the
// store's own writes prepare afresh per call, which is right for a look but
// far too slow to build a million rows.
class Loader {
public:
    explicit Loader(sqlite3* db) : db_(db) {}
    ~Loader()
    {
        for (auto& [sql, st] : statements_)
            sqlite3_finalize(st);
    }
    template <class... Args>
    void insert(const char* sql, const Args&... args)
    {
        sqlite3_stmt*& st = statements_[sql];
        if (!st && sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            std::abort();
        int i = 0;
        (bind(st, ++i, args), ...);
        if (sqlite3_step(st) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(st);
    }

private:
    static void bind(sqlite3_stmt* st, int i, qint64 v) { sqlite3_bind_int64(st, i, v); }
    static void bind(sqlite3_stmt* st, int i, int v) { sqlite3_bind_int64(st, i, v); }
    static void bind(sqlite3_stmt* st, int i, double v) { sqlite3_bind_double(st, i, v); }
    static void bind(sqlite3_stmt* st, int i, const QString& v)
    {
        sqlite3_bind_text(st, i, v.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    }
    sqlite3* db_;
    std::map<const char*, sqlite3_stmt*> statements_;
};

// Fills an empty store: `historyRows` history rows spread over the days
// before `end`, a tenth as many alerts, a fifth as many traffic minutes,
// `apps` apps, the addresses (seven in ten with a host name) and an owner
// range per 200 history rows.
inline void fill(VellStore& store, int historyRows, int apps = appCount, double end = endTime)
{
    const int scale = 1000000 / historyRows;
    const int alertRows = 100000 / scale;
    const int minutes = 200000 / scale;
    const int days = (minutes + 1439) / 1440;
    const int ownerRows = historyRows / 200;
    std::mt19937_64 rng(42);
    Loader load(store.db().handle());
    store.db().transaction([&] {
        for (int a = 0; a < apps; ++a)
            load.insert("INSERT INTO apps(key, name, path, builtin, first_seen, last_seen, status) "
                        "VALUES (?, ?, '', 0, ?, ?, 'allowed')",
                        QStringLiteral("com.example.app%1").arg(a), QStringLiteral("Example App %1").arg(a),
                        end - days * 86400.0, end);
        // History: the rows of each day spread evenly over it. Within one such
        // day every (app, address) pair is different; two neighbouring days
        // share a local day key, so they use different ports.
        const int perDay = historyRows / days + 1;
        const char* protos[] = {"tcp", "udp", "quic"};
        for (int i = 0; i < historyRows; ++i) {
            const int day = i / perDay, slot = i % perDay;
            const double first = end - (days - day) * 86400.0 + slot * (86400.0 / perDay);
            const int ip = (slot / apps + day * 13) % addressPool;
            const bool named = ip % 10 < 7;
            load.insert("INSERT INTO connections(day, app_key, proto, remote_ip, remote_port, host, iface, "
                        "first_seen, last_seen, bytes_in, bytes_out, seen_count) "
                        "VALUES (?, ?, ?, ?, ?, ?, 'en0', ?, ?, ?, ?, ?)",
                        VellStore::day(first), QStringLiteral("com.example.app%1").arg(slot % apps),
                        QString::fromLatin1(protos[ip % 3]), address(ip),
                        qint64((ip % 5 == 0 ? 80 : 443) + (day % 2) * 8000),
                        named ? QStringLiteral("host%1.example.test").arg(ip) : QString(), first,
                        first + double(rng() % 600), qint64(rng() % 100000), qint64(rng() % 20000),
                        qint64(1 + rng() % 50));
        }
        for (int m = 0; m < minutes; ++m)
            load.insert("INSERT INTO traffic(minute, bytes_in, bytes_out) VALUES (?, ?, ?)",
                        qint64(end / 60) - minutes + m + 1, qint64(rng() % 1000000), qint64(rng() % 100000));
        const char* kinds[] = {"newApp", "rule", "blockPending", "suspicious"};
        for (int i = 0; i < alertRows; ++i) {
            const int app = int(rng() % apps);
            load.insert("INSERT INTO alerts(time, kind, app_key, app_name, title, detail, remote, status) "
                        "VALUES (?, ?, ?, ?, 'Title', 'Detail', ?, ?)",
                        end - days * 86400.0 + i * (days * 86400.0 / alertRows), QString::fromLatin1(kinds[i % 4]),
                        QStringLiteral("com.example.app%1").arg(app), QStringLiteral("Example App %1").arg(app),
                        address(i % addressPool) + QStringLiteral(":443"),
                        QString::fromLatin1(i % 50 == 0 ? "open" : "dismissed"));
        }
        for (int ip = 0; ip < addressPool; ++ip) {
            if (ip % 10 < 7)
                load.insert("INSERT INTO hosts(ip, name, looked_up) VALUES (?, ?, ?)", address(ip),
                            QStringLiteral("host%1.example.test").arg(ip), end - double(rng() % 864000));
        }
        // Owner ranges: public /24 networks, fetched one second apart.
        for (int i = 0; i < ownerRows; ++i)
            load.insert("INSERT INTO owners(start, \"end\", name, org, country, registry, fetched) "
                        "VALUES (?, ?, 'NET', 'Example Networks', 'NL', 'rdap.example.test', ?)",
                        QStringLiteral("198.%1.%2.0").arg(i / 256).arg(i % 256),
                        QStringLiteral("198.%1.%2.255").arg(i / 256).arg(i % 256), end - double(i));
    });
}

// One store per size, built on first use and kept for the whole run.
inline VellStore& storeOfSize(int historyRows)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pm-bench-XXXXXX"));
    static std::map<int, std::unique_ptr<VellStore>> stores;
    auto& store = stores[historyRows];
    if (!store) {
        store = std::make_unique<VellStore>(dir.filePath(QStringLiteral("store-%1.sqlite").arg(historyRows)));
        fill(*store, historyRows);
        // As a store looks after a normal run: the log folded into the file.
        // No ANALYZE: the application never runs it, so neither does this.
        store->db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    return *store;
}

} // namespace BenchStore
