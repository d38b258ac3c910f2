#include "StoreFixture.h"

#include "Store/ByteSums.h"
#include "Store/CSV.h"
#include "Store/Exporter.h"
#include "Store/PeriodSummary.h"
#include "Store/StoreReads.h"

#include <limits>

namespace {

constexpr qint64 max = std::numeric_limits<qint64>::max();
constexpr double noon = TestSupport::noon;
constexpr double midnight = TestSupport::midnight;

// The count columns have no type, so every cell keeps exactly what was
// written (a column of the store's own type turns '42' into 42 first).
const char* const untypedCounts = R"sql(
CREATE TABLE apps(
  key TEXT PRIMARY KEY, name TEXT NOT NULL, path TEXT NOT NULL DEFAULT '', bundle_id TEXT,
  builtin INTEGER NOT NULL DEFAULT 0, first_seen REAL NOT NULL, last_seen REAL NOT NULL,
  status TEXT NOT NULL DEFAULT 'new', bytes_in, bytes_out, note TEXT NOT NULL DEFAULT '');
CREATE TABLE connections(
  id INTEGER PRIMARY KEY, day TEXT NOT NULL, app_key TEXT NOT NULL, proto TEXT NOT NULL,
  remote_ip TEXT NOT NULL, remote_port INTEGER NOT NULL DEFAULT -1, local_port INTEGER,
  host TEXT NOT NULL DEFAULT '', iface TEXT NOT NULL DEFAULT '', first_seen REAL NOT NULL,
  last_seen REAL NOT NULL, bytes_in, bytes_out, seen_count,
  UNIQUE(day, app_key, proto, remote_ip, remote_port));
CREATE TABLE traffic(minute INTEGER PRIMARY KEY, bytes_in, bytes_out);
)sql";

// Cells a damaged or hostile file may hold where a count belongs, as SQL
// literals, and what every reader reads in them.
struct Cell {
    const char* literal;
    qint64 reads;
};
const Cell cells[] = {
    {"7", 7},
    {"9223372036854775807", max},
    {"-5", 0},
    {"-9223372036854775808", 0},
    {"3.7", 3},
    {"-0.5", 0},
    {"9.2e18", 9200000000000000000},
    {"9.3e18", max},
    {"1e300", max},
    {"9e999", max}, // +Inf
    {"-9e999", 0},  // -Inf
    {"'42'", 42},
    {"'12abc'", 0},
    {"''", 0},
    {"' 12'", 0},
    {"'3.7'", 0},
    {"'-7'", 0},
    {"'99999999999999999999'", max},
    {"X'3432'", 0}, // the blob "42"
    {"NULL", 0},    // also what SQLite keeps of a NaN
};

class StoredCountsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // A store on a file whose tables were made with untyped counts.
    std::unique_ptr<VellStore> hostileStore(const QString& name)
    {
        const QString path = dir.filePath(name + ".sqlite");
        SQLiteDB(path).exec(untypedCounts);
        return std::make_unique<VellStore>(path);
    }

    // The cells of the "Bytes in", "Bytes out" and (where there is one)
    // "Times seen" columns of each row of an exported file.
    static QList<QStringList> exported(const QString& path)
    {
        const QList<QStringList> rows = CSV::parse(QString::fromUtf8(TestSupport::readFile(path)));
        const QStringList header = rows.value(0);
        QList<QStringList> out;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            QStringList counts;
            for (const char* column : {"Bytes in", "Bytes out", "Times seen"}) {
                if (const qsizetype at = header.indexOf(column); at >= 0)
                    counts << rows[i].value(at);
            }
            out << counts;
        }
        return out;
    }
};

} // namespace

// Each cell in every count of an app, its history row and its traffic
// minute: the records, the sums (kept and read afresh), the chart and the
// exports read the same count. A look that adds bytes then adds them to that
// count, stopped at the limit, and every reader, kept ones included, follows.
TEST_F(StoredCountsTest, EveryReaderReadsACellByTheOneRule)
{
    const double bucket = noon; // a whole quarter-hour
    int n = 0;
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.literal);
        const std::unique_ptr<VellStore> store = hostileStore(QString::number(++n));
        SQLiteDB& db = store->db();
        const QString c = QString::fromLatin1(cell.literal);
        db.exec(QString("INSERT INTO apps(key, name, first_seen, last_seen, bytes_in, bytes_out) "
                        "VALUES ('a', 'A', %1, %1, %2, %2)")
                    .arg(qint64(noon))
                    .arg(c));
        db.exec(
            QString("INSERT INTO connections(day, app_key, proto, remote_ip, remote_port, first_seen, last_seen, "
                    "bytes_in, bytes_out, seen_count) VALUES ('%1', 'a', 'tcp', '192.0.2.1', 443, %2, %2, %3, %3, %3)")
                .arg(VellStore::day(noon))
                .arg(qint64(noon))
                .arg(c));
        db.exec(QString("INSERT INTO traffic(minute, bytes_in, bytes_out) VALUES (%1, %2, %2)")
                    .arg(qint64(noon) / 60)
                    .arg(c));

        const StoreReads reads(db);
        PeriodSummary today(store->followHistory());
        const QString folder = dir.filePath(QString("export%1").arg(n));
        const auto everyReader = [&](qint64 in, qint64 out, qint64 seen) {
            const AppRecord app = store->apps().value(0);
            EXPECT_EQ(std::pair(app.bytesIn, app.bytesOut), std::pair(in, out));
            const ConnRecord row = store->connections().value(0);
            EXPECT_EQ(std::tuple(row.bytesIn, row.bytesOut, row.seenCount), std::tuple(in, out, seen));
            const QList<BusyApp> top{{"A", "a", in, out}};
            EXPECT_EQ(store->topApps(midnight, noon + 60), top);
            EXPECT_EQ(store->recentTopApps(3600, noon + 60), top);
            const QList<TrafficPoint> points{{bucket, in, out}};
            EXPECT_EQ(store->traffic(midnight, noon + 60, 1), points);
            const PeriodSummary::Answer summary = today.answer(reads, {midnight, 15}, noon + 60, 8);
            EXPECT_EQ(summary.topApps, top);
            EXPECT_EQ(summary.points, points);

            const QStringList written = Exporter::everything(*store, std::nullopt, folder, noon);
            const QStringList counts{QString::number(in), QString::number(out)};
            EXPECT_EQ(exported(written.value(0)), QList<QStringList>({counts + QStringList{QString::number(seen)}}));
            EXPECT_EQ(exported(written.value(1)), QList<QStringList>({counts}));
            EXPECT_EQ(exported(written.value(3)), QList<QStringList>({counts}));
        };
        everyReader(cell.reads, cell.reads, cell.reads);

        store->recordConnection("a", NetProto::tcp, {"192.0.2.1", 443}, std::nullopt, {}, {}, noon + 30, 10, 20);
        store->touchApp("a", noon + 30, 10, 20);
        store->addTraffic(noon + 30, 10, 20);
        everyReader(ByteSums::plus(cell.reads, 10), ByteSums::plus(cell.reads, 20), ByteSums::plus(cell.reads, 1));
    }
}

// Rows at the limit, negative ones and ones that read as the limit: the sums
// never go below any of their counts and stop at the limit when shown.
TEST_F(StoredCountsTest, SumsOfCellsStopAtTheLimitAndNeverGoDown)
{
    const std::unique_ptr<VellStore> store = hostileStore("sums");
    SQLiteDB& db = store->db();
    const auto row = [&](const char* app, int address, const char* in, const char* out) {
        db.exec(QString("INSERT INTO connections(day, app_key, proto, remote_ip, remote_port, first_seen, last_seen, "
                        "bytes_in, bytes_out, seen_count) VALUES ('%1', '%2', 'tcp', '192.0.2.%3', 443, %4, %4, %5, "
                        "%6, 1)")
                    .arg(VellStore::day(noon), app)
                    .arg(address)
                    .arg(qint64(noon))
                    .arg(in, out));
    };
    row("big", 1, "9223372036854775807", "-9223372036854775808");
    row("big", 2, "5", "1e300");
    row("big", 3, "-9223372036854775808", "-9e999");
    row("two", 1, "4611686018427387904", "0"); // 2^62 each: 2^63 together
    row("two", 2, "4611686018427387904.0", "'-1'");
    row("small", 1, "4000000", "'1000'");
    const QList<BusyApp> top{{"big", "big", max, max}, {"two", "two", max, 0}, {"small", "small", 4000000, 1000}};
    EXPECT_EQ(store->topApps(midnight, noon + 60), top);
    EXPECT_EQ(store->recentTopApps(3600, noon + 60), top);
    PeriodSummary today(store->followHistory());
    EXPECT_EQ(today.answer(StoreReads(db), {midnight, 15}, noon + 60, 8).topApps, top);

    const qint64 minute = qint64(noon) / 60;
    db.exec(QString("INSERT INTO traffic VALUES (%1, 9223372036854775807, -1), (%2, 9223372036854775807, 2.5), "
                    "(%3, -9223372036854775808, 'x')")
                .arg(minute)
                .arg(minute + 1)
                .arg(minute + 2));
    EXPECT_EQ(store->traffic(midnight, noon + 180, 15), QList<TrafficPoint>({{noon, max, 2}}));
    EXPECT_EQ(store->traffic(midnight, noon + 180, 1),
              QList<TrafficPoint>({{noon, max, 0}, {noon + 60, max, 2}, {noon + 120, 0, 0}}));
}
