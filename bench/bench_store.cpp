// Times the store queries that the screens and the monitor run per look or
// per redraw, on stores of two sizes: a query that an index can serve must
// not cost ten times more on the ten times larger store.
//
// The full size is 1,000,000 history rows, 100,000 alerts and 200,000
// traffic minutes (about 139 days), with 300 apps, 50,000 addresses and
// 5,000 owner ranges; the small size has a tenth of the rows of each table
// but the apps and addresses.
#include "Store/VellStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <random>

namespace {

constexpr double endTime = 1719914400;  // "now" of every benchmark
constexpr int appCount = 300;
constexpr int addressPool = 50000;

QString address(int i)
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

void fill(VellStore& store, int historyRows)
{
    const int scale = 1000000 / historyRows;
    const int alertRows = 100000 / scale;
    const int minutes = 200000 / scale;
    const int days = (minutes + 1439) / 1440;
    const int ownerRows = historyRows / 200;
    std::mt19937_64 rng(42);
    Loader load(store.db().handle());
    store.db().transaction([&] {
        for (int a = 0; a < appCount; ++a)
            load.insert("INSERT INTO apps(key, name, path, builtin, first_seen, last_seen, status) "
                        "VALUES (?, ?, '', 0, ?, ?, 'allowed')",
                        QStringLiteral("com.example.app%1").arg(a), QStringLiteral("Example App %1").arg(a),
                        endTime - days * 86400.0, endTime);
        // History: the rows of each day spread evenly over it. Within one such
        // day every (app, address) pair is different; two neighbouring days
        // share a local day key, so they use different ports.
        const int perDay = historyRows / days + 1;
        const char* protos[] = {"tcp", "udp", "quic"};
        for (int i = 0; i < historyRows; ++i) {
            const int day = i / perDay, slot = i % perDay;
            const double first = endTime - (days - day) * 86400.0 + slot * (86400.0 / perDay);
            const int ip = (slot / appCount + day * 13) % addressPool;
            const bool named = ip % 10 < 7;
            load.insert("INSERT INTO connections(day, app_key, proto, remote_ip, remote_port, host, iface, "
                        "first_seen, last_seen, bytes_in, bytes_out, seen_count) "
                        "VALUES (?, ?, ?, ?, ?, ?, 'en0', ?, ?, ?, ?, ?)",
                        VellStore::day(first), QStringLiteral("com.example.app%1").arg(slot % appCount),
                        QString::fromLatin1(protos[ip % 3]), address(ip), qint64((ip % 5 == 0 ? 80 : 443) + (day % 2) * 8000),
                        named ? QStringLiteral("host%1.example.test").arg(ip) : QString(), first,
                        first + double(rng() % 600), qint64(rng() % 100000), qint64(rng() % 20000),
                        qint64(1 + rng() % 50));
        }
        for (int m = 0; m < minutes; ++m)
            load.insert("INSERT INTO traffic(minute, bytes_in, bytes_out) VALUES (?, ?, ?)",
                        qint64(endTime / 60) - minutes + m + 1, qint64(rng() % 1000000), qint64(rng() % 100000));
        const char* kinds[] = {"newApp", "rule", "blockPending", "suspicious"};
        for (int i = 0; i < alertRows; ++i) {
            const int app = int(rng() % appCount);
            load.insert("INSERT INTO alerts(time, kind, app_key, app_name, title, detail, remote, status) "
                        "VALUES (?, ?, ?, ?, 'Title', 'Detail', ?, ?)",
                        endTime - days * 86400.0 + i * (days * 86400.0 / alertRows), QString::fromLatin1(kinds[i % 4]),
                        QStringLiteral("com.example.app%1").arg(app), QStringLiteral("Example App %1").arg(app),
                        address(i % addressPool) + QStringLiteral(":443"),
                        QString::fromLatin1(i % 50 == 0 ? "open" : "dismissed"));
        }
        for (int ip = 0; ip < addressPool; ++ip) {
            if (ip % 10 < 7)
                load.insert("INSERT INTO hosts(ip, name, looked_up) VALUES (?, ?, ?)", address(ip),
                            QStringLiteral("host%1.example.test").arg(ip), endTime - double(rng() % 864000));
        }
        // Owner ranges: public /24 networks, fetched one second apart.
        for (int i = 0; i < ownerRows; ++i)
            load.insert("INSERT INTO owners(start, \"end\", name, org, country, registry, fetched) "
                        "VALUES (?, ?, 'NET', 'Example Networks', 'NL', 'rdap.example.test', ?)",
                        QStringLiteral("198.%1.%2.0").arg(i / 256).arg(i % 256),
                        QStringLiteral("198.%1.%2.255").arg(i / 256).arg(i % 256), endTime - double(i));
    });
}

// One store per size, built on first use and kept for the whole run.
VellStore& storeOfSize(int historyRows)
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

#define STORE_BENCH(name) BENCHMARK(name)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)

constexpr double todayStart = endTime - 43200;  // local midnight before endTime
constexpr double distantPast = -62135596800.0;  // year 1

// Sidebar (every drawing), Alerts screen and the monitor after every look.
void BM_OpenAlertCount(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.openAlertCount());
}
STORE_BENCH(BM_OpenAlertCount);

// Dashboard: the five newest alerts, the busiest apps of the last hour, the
// number of apps.
void BM_DashboardQueries(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.alerts(5));
        benchmark::DoNotOptimize(store.topApps(endTime - 3600, endTime, 6));
        benchmark::DoNotOptimize(store.appCount());
    }
}
STORE_BENCH(BM_DashboardQueries);

// Alerts screen, both segments.
void BM_AlertList(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.alerts(500, state.range(1) != 0));
}
BENCHMARK(BM_AlertList)->ArgsProduct({{100000, 1000000}, {0, 1}})->Unit(benchmark::kMicrosecond);

// History screen, "Today": rows, traffic per quarter hour, busiest apps.
void BM_HistoryToday(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.connections({}, todayStart, {}, {}, 3000));
        benchmark::DoNotOptimize(store.traffic(todayStart, endTime, 15));
        benchmark::DoNotOptimize(store.topApps(todayStart, endTime, 8));
    }
}
STORE_BENCH(BM_HistoryToday);

// History search over 7 days with words found in many rows.
void BM_HistorySearchWeek(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            store.connections(QStringLiteral("udp example"), todayStart - 6 * 86400, {}, {}, 3000));
}
STORE_BENCH(BM_HistorySearchWeek);

// A word found in no row: every row of the period is read, as substring
// matching cannot use an index. Bounded by the period, here today.
void BM_HistorySearchRareWordToday(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.connections(QStringLiteral("nowhere.test"), todayStart, {}, {}, 3000));
}
STORE_BENCH(BM_HistorySearchRareWordToday);

// History screen, "Everything": the newest rows (served by conn_last), then
// the busiest apps and the traffic chart's earliest minute over the whole
// history, which must read every row of their table.
void BM_HistoryEverythingRows(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.connections({}, {}, {}, {}, 3000));
}
STORE_BENCH(BM_HistoryEverythingRows);

void BM_HistoryEverythingTopApps(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.topApps(distantPast, endTime, 8));
}
STORE_BENCH(BM_HistoryEverythingTopApps);

void BM_HistoryEverythingTrafficMinutes(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.traffic(distantPast, endTime, 1));
}
STORE_BENCH(BM_HistoryEverythingTrafficMinutes);

// Menu bar: today's rows, counted.
void BM_MenuBarToday(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.connections({}, todayStart, {}, {}, 100000));
}
STORE_BENCH(BM_MenuBarToday);

// The same count as the menu makes it: counted in SQLite, no rows read out.
void BM_MenuBarTodayCounted(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.recentCount(todayStart, 100000));
}
STORE_BENCH(BM_MenuBarTodayCounted);

// The monitor's reverse-DNS answer: remember the name and fill the history
// rows of the address that have none.
void BM_HostNameAnswer(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        const int ip = (i++ * 10 + 7) % addressPool;  // an address without a name
        store.setHostName(address(ip), QStringLiteral("answer%1.example.test").arg(ip));
    }
}
STORE_BENCH(BM_HostNameAnswer);

// Per flow of a look: the stored host name, and the daily alert check.
void BM_CachedHost(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.cachedHost(address(i++ % addressPool)));
}
STORE_BENCH(BM_CachedHost);

void BM_DailyAlertCheck(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.alertExists(AlertKind::rule, QStringLiteral("com.example.app7"),
                                                   QStringLiteral("10.0.0.7:443"), todayStart));
}
STORE_BENCH(BM_DailyAlertCheck);

// The writes of one look of 200 flows of 20 apps, in one transaction.
void BM_LookWrites(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    double now = endTime;
    for (auto _ : state) {
        now += 3;
        store.db().transaction([&] {
            for (int f = 0; f < 200; ++f) {
                const QString app = QStringLiteral("com.example.app%1").arg(f % 20);
                benchmark::DoNotOptimize(store.app(app));
                benchmark::DoNotOptimize(store.cachedHost(address(f)));
                store.recordConnection(app, NetProto::tcp, {address(f), 443}, 50000 + f, QString(),
                                       QStringLiteral("en0"), now, 1000, 100);
            }
            for (int a = 0; a < 20; ++a)
                store.touchApp(QStringLiteral("com.example.app%1").arg(a), now, 10000, 1000);
            store.addTraffic(now, 200000, 20000);
        });
    }
}
STORE_BENCH(BM_LookWrites);

// Connection details: the saved owner of an address, one covered by a range
// fetched long ago (so most of the newest 2000 are tried) and one not
// covered at all.
void BM_OwnerOfAddress(benchmark::State& state)
{
    VellStore& store = storeOfSize(int(state.range(0)));
    const int oldest = std::min<int>(int(state.range(0)) / 200, 2000) - 1;
    const QString covered = QStringLiteral("198.%1.%2.7").arg(oldest / 256).arg(oldest % 256);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.owner(covered));
        benchmark::DoNotOptimize(store.owner(QStringLiteral("203.0.113.9")));
    }
}
STORE_BENCH(BM_OwnerOfAddress);

void BM_DayKey(benchmark::State& state)
{
    double t = endTime;
    for (auto _ : state)
        benchmark::DoNotOptimize(VellStore::day(t += 7.3));
}
BENCHMARK(BM_DayKey);

} // namespace

int main(int argc, char** argv)
{
    // The zone of the tests: a day key with daylight saving.
    setenv("TZ", "Europe/Amsterdam", 1);
    tzset();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
