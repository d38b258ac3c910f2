// Times the store queries that the screens and the monitor run per look or
// per redraw, on stores of two sizes: a query that an index can serve must
// not cost ten times more on the ten times larger store.
//
// The full size is 1,000,000 history rows, 100,000 alerts and 200,000
// traffic minutes (about 139 days), with 300 apps, 50,000 addresses and
// 5,000 owner ranges; the small size has a tenth of the rows of each table
// but the apps and addresses.
#include "BenchStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace BenchStore;

#define STORE_BENCH(name) BENCHMARK(name)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)

constexpr double todayStart = endTime - 43200; // local midnight before endTime
constexpr double distantPast = -62135596800.0; // year 1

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
        benchmark::DoNotOptimize(store.connections(QStringLiteral("udp example"), todayStart - 6 * 86400, {}, {},
                                                   3000));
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
        const int ip = (i++ * 10 + 7) % addressPool; // an address without a name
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
