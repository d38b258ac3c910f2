#include "StoreFixture.h"

#include "Store/HistoryRows.h"
#include "Store/KeptApps.h"
#include "Store/PeriodSummary.h"
#include "Store/StoreReads.h"
#include "Store/StoredTimes.h"

#include <algorithm>
#include <vector>

namespace {

constexpr double noon = TestSupport::noon;
constexpr double midnight = TestSupport::midnight;
constexpr double day = 86400;
constexpr double longPast = StoredTimes::longPast;

// The store's tables with times that may be NULL, as a file made by another
// program may have them (SQLite keeps a NaN as NULL), declared with the type
// given (%1). A REAL column keeps text that is no number, and blobs, as they
// are; a column of no type keeps an integer too.
const char* const nullableTimes = R"sql(
CREATE TABLE apps(
  key TEXT PRIMARY KEY, name TEXT NOT NULL, path TEXT NOT NULL DEFAULT '', bundle_id TEXT,
  builtin INTEGER NOT NULL DEFAULT 0, first_seen %1, last_seen %1, status TEXT NOT NULL DEFAULT 'new',
  bytes_in INTEGER NOT NULL DEFAULT 0, bytes_out INTEGER NOT NULL DEFAULT 0, note TEXT NOT NULL DEFAULT '');
CREATE TABLE connections(
  id INTEGER PRIMARY KEY, day TEXT NOT NULL, app_key TEXT NOT NULL, proto TEXT NOT NULL,
  remote_ip TEXT NOT NULL, remote_port INTEGER NOT NULL DEFAULT -1, local_port INTEGER,
  host TEXT NOT NULL DEFAULT '', iface TEXT NOT NULL DEFAULT '', first_seen %1, last_seen %1,
  bytes_in INTEGER NOT NULL DEFAULT 0, bytes_out INTEGER NOT NULL DEFAULT 0, seen_count INTEGER NOT NULL DEFAULT 1,
  UNIQUE(day, app_key, proto, remote_ip, remote_port));
CREATE TABLE alerts(
  id INTEGER PRIMARY KEY, time %1, kind TEXT NOT NULL, app_key TEXT NOT NULL, app_name TEXT NOT NULL,
  title TEXT NOT NULL, detail TEXT NOT NULL, remote TEXT NOT NULL DEFAULT '', status TEXT NOT NULL);
)sql";

// Cells a damaged or hostile file may hold where a time belongs, as SQL
// literals in columns of the type given, and how every reader reads them.
struct Cell {
    QString literal;
    double reads;
    QString type = "REAL";
};
const QList<Cell>& cells()
{
    static const QList<Cell> list{
        {"'garbage'", longPast},
        {"''", longPast},
        {"X'3132'", longPast}, // the blob "12"
        {"NULL", longPast},
        {"9e999", longPast},  // +Inf
        {"-9e999", longPast}, // -Inf
        {"1e12", 1e12},       // the year 33658
        {QString::number(qint64(noon + 30 * day)), noon + 30 * day},
        {"4102444800", 4102444800}, // 2100
        {"9223372036854775807", 0x1p63},
        {"9223372036854775807", 0x1p63, ""}, // kept as the integer 2^63 - 1
        {QString::number(qint64(noon - 10 * day)), noon - 10 * day},
        {QString::number(qint64(noon - 600)), noon - 600},
    };
    return list;
}

// History's four periods at noon.
struct Period {
    const char* name;
    std::optional<double> start;
};
const Period periods[] = {
    {"Today", midnight},
    {"7 days", midnight - 6 * day},
    {"30 days", midnight - 29 * day},
    {"Everything", std::nullopt},
};

// Whether a time read by the rule lies in a period that starts at `start`
// and ends now: long past only in everything, the future as now.
bool inPeriod(double time, std::optional<double> start)
{
    return !start || (time != longPast && std::min(time, noon) >= *start);
}

QStringList keys(const QList<BusyApp>& apps)
{
    QStringList out;
    for (const BusyApp& a : apps)
        out << a.key;
    std::sort(out.begin(), out.end());
    return out;
}

QStringList keys(const QList<ConnRecord>& rows)
{
    QStringList out;
    for (const ConnRecord& r : rows)
        out << r.appKey;
    std::sort(out.begin(), out.end());
    out.removeDuplicates();
    return out;
}

class StoredTimesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TestSupport::Scoped clock = TestSupport::Scoped::clock(noon);

    // A store on a file whose tables were made with times that may be NULL,
    // holding the hostile app "h" (a row of today with 5 GB each way, the
    // app, an alert), every time of it the cell, and a plain app "n" seen a
    // minute ago.
    std::unique_ptr<VellStore> hostileStore(const QString& name, const Cell& cell)
    {
        const QString path = dir.filePath(name + ".sqlite");
        {
            SQLiteDB db(path);
            db.exec(QString(nullableTimes).arg(cell.type));
            db.exec(QString("INSERT INTO apps(key, name, first_seen, last_seen) VALUES ('h', 'H', %1, %1), "
                            "('n', 'N', %2, %2)")
                        .arg(cell.literal)
                        .arg(qint64(noon - 60)));
            db.exec(QString("INSERT INTO connections(day, app_key, proto, remote_ip, remote_port, first_seen, "
                            "last_seen, bytes_in, bytes_out) VALUES ('%1', 'h', 'tcp', '192.0.2.1', 443, %2, %2, "
                            "5000000000, 5000000000), ('%1', 'n', 'tcp', '192.0.2.2', 443, %3, %3, 10, 10)")
                        .arg(VellStore::day(noon), cell.literal)
                        .arg(qint64(noon - 60)));
            db.exec(QString("INSERT INTO alerts(time, kind, app_key, app_name, title, detail, status) "
                            "VALUES (%1, 'rule', 'h', 'H', 't', 'd', 'open')")
                        .arg(cell.literal));
        }
        return std::make_unique<VellStore>(path);
    }
};

// What History shows of one period, kept current from the store's writes as
// the screen keeps it.
struct Followed {
    Period period;
    PeriodSummary summary;
    HistoryRows rows;
};

} // namespace

// Each cell as the time of a history row, of its app and of an alert: the
// records read it by the rule; the last hour's busiest apps (the Dashboard),
// the rows and the busiest apps of each History period (kept and read
// afresh) and the alert check hold the row exactly when the rule puts it in
// the period, so the table and its busiest apps agree, also on a row from
// the future. A look that writes the row again makes its last seen the
// look's time, also over a time after now, and its first seen where that
// was later (one that is no real time stays long past), and everything
// follows; one rolled back leaves all as it was.
TEST_F(StoredTimesTest, EveryPeriodReadsATimeByTheOneRule)
{
    int n = 0;
    for (const Cell& cell : cells()) {
        SCOPED_TRACE((cell.literal + " " + cell.type).toStdString());
        const std::unique_ptr<VellStore> store = hostileStore(QString::number(++n), cell);
        const StoreReads reads(store->db());
        std::vector<std::unique_ptr<Followed>> history;
        for (const Period& p : periods)
            history.push_back(std::make_unique<Followed>(Followed{p, PeriodSummary(store->followHistory()),
                                                                  HistoryRows(store->followHistory())}));
        KeptApps keptApps(*store);

        const auto everyReader = [&](const char* step, double time) {
            SCOPED_TRACE(step);
            const double firstSeen = std::min(cell.reads, time);
            const ConnRecord row = store->connections("192.0.2.1").value(0);
            EXPECT_EQ(std::pair(row.firstSeen, row.lastSeen), std::pair(firstSeen, time));
            const std::optional<AppRecord> app = store->app("h");
            ASSERT_TRUE(app);
            EXPECT_EQ(std::pair(app->firstSeen, app->lastSeen), std::pair(firstSeen, time));

            const QStringList both{"h", "n"};
            const QStringList hour = inPeriod(time, noon - 3600) ? both : QStringList{"n"};
            EXPECT_EQ(keys(store->recentTopApps(3600, noon)), hour);
            EXPECT_EQ(keys(store->topApps(noon - 3600, noon)), hour);
            for (const auto& f : history) {
                SCOPED_TRACE(f->period.name);
                const QStringList in = inPeriod(time, f->period.start) ? both : QStringList{"n"};
                const QList<ConnRecord> table = f->rows.answer(reads, {{}, f->period.start, 3000});
                EXPECT_EQ(table, store->connections({}, f->period.start, std::nullopt, std::nullopt, 3000));
                EXPECT_EQ(keys(table), in);
                const PeriodSummary::Answer summary = f->summary.answer(reads, {f->period.start, 15}, noon, 8);
                EXPECT_EQ(summary.topApps, store->topApps(f->period.start.value_or(longPast), noon));
                EXPECT_EQ(keys(summary.topApps), in);
                // Ended a moment ago, as a read on the screen's reader thread
                // sees the period: the same apps, but for a row first seen
                // since, as a look at noon first sees it.
                const bool firstSince = firstSeen > noon - 1 && firstSeen <= noon;
                const QStringList byThen = firstSince ? QStringList{"n"} : in;
                EXPECT_EQ(keys(store->topApps(f->period.start.value_or(longPast), noon - 1)), byThen);
                EXPECT_EQ(keys(store->connections({}, f->period.start, noon - 1)), byThen);
            }
            // Newest last seen first, long past last.
            const QList<AppRecord> apps = store->apps();
            EXPECT_EQ(keptApps.answer(), apps);
            ASSERT_EQ(apps.size(), 2);
            EXPECT_EQ(apps[0].key, time > noon - 60 ? "h" : "n");
        };
        everyReader("as stored", cell.reads);
        EXPECT_EQ(store->alerts().value(0).time, cell.reads);
        EXPECT_EQ(store->alertExists(AlertKind::rule, "h", std::nullopt, midnight), inPeriod(cell.reads, midnight));

        const auto lookAt = [&](double at) {
            store->recordConnection("h", NetProto::tcp, {"192.0.2.1", 443}, std::nullopt, {}, {}, at, 1, 1);
            store->touchApp("h", at, 1, 1);
        };
        try {
            store->db().transaction([&] {
                lookAt(noon);
                throw VellError::database("disk I/O error");
            });
        } catch (const VellError&) {
        }
        everyReader("a look rolled back", cell.reads);

        store->db().transaction([&] { lookAt(noon); });
        for (const char* sql : {"SELECT typeof(last_seen) = 'real' FROM connections WHERE app_key = 'h'",
                                "SELECT typeof(last_seen) = 'real' FROM apps WHERE key = 'h'"})
            EXPECT_EQ(store->db().scalarInt(sql), 1) << sql;
        everyReader("a look written", noon);
    }
}

// Retention takes the history rows whose last seen is no real time with the
// old ones, in the same transaction: another program's lock, or a failure
// of its last statement (a full disk), leaves every row where it was, and
// the next prune takes them. A row last seen after now is now, and kept;
// once a look writes it again it ages from the look like any other.
TEST_F(StoredTimesTest, RetentionReadsATimeByTheOneRule)
{
    int n = 0;
    for (const Cell& cell : cells()) {
        SCOPED_TRACE((cell.literal + " " + cell.type).toStdString());
        const std::unique_ptr<VellStore> store = hostileStore(QString::number(++n), cell);
        SQLiteDB& db = store->db();
        db.exec(QString("INSERT INTO connections(day, app_key, proto, remote_ip, first_seen, last_seen) "
                        "VALUES ('old', 'o', 'tcp', '192.0.2.3', %1, %1)")
                    .arg(qint64(noon - 20 * day)));
        const bool goes = !inPeriod(cell.reads, noon - 7 * day);
        const QStringList before = keys(store->connections());
        EXPECT_EQ(before, QStringList({"h", "n", "o"}));

        {
            SQLiteDB other(db.path());
            other.exec("BEGIN IMMEDIATE");
            const SQLiteDB::ShortLockWait wait(db, std::chrono::milliseconds(10));
            EXPECT_THROW(store->prune(7, noon), VellError);
            other.exec("ROLLBACK");
        }
        EXPECT_EQ(keys(store->connections()), before);

        if (cell.reads == longPast) {
            db.exec("CREATE TEMP TRIGGER full AFTER DELETE ON connections "
                    "WHEN (old.last_seen BETWEEN -1e308 AND 1e308) IS NOT 1 "
                    "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
            EXPECT_THROW(store->prune(7, noon), VellError);
            db.exec("DROP TRIGGER full");
            EXPECT_EQ(keys(store->connections()), before);
        }

        EXPECT_EQ(store->prune(7, noon), (VellStore::Pruned{goes ? 2 : 1, 0}));
        EXPECT_EQ(keys(store->connections()), goes ? QStringList{"n"} : QStringList({"h", "n"}));
        EXPECT_EQ(store->prune(7, noon), VellStore::Pruned{});

        store->recordConnection("h", NetProto::tcp, {"192.0.2.1", 443}, std::nullopt, {}, {}, noon, 1, 1);
        EXPECT_EQ(store->prune(7, noon + 7 * day), (VellStore::Pruned{1, 0}));
        EXPECT_EQ(keys(store->connections()), QStringList{"h"});
        EXPECT_EQ(store->prune(7, noon + 7 * day + 1), (VellStore::Pruned{1, 0}));
        EXPECT_TRUE(store->connections().isEmpty());
    }
}
