// History's periods kept current from the store's own writes, read on a
// second connection as the screen's reader does, against fresh queries.
#include "StoreFixture.h"

#include "Store/HistoryRows.h"
#include "Store/PeriodSummary.h"
#include "Store/StoreReads.h"

#include <random>

namespace {

inline void PrintTo(const ConnRecord& c, std::ostream* os)
{
    *os << "{" << c.id << ", " << c.appKey.toStdString() << ", " << c.remoteIP.toStdString() << ", "
        << c.host.toStdString() << ", " << qint64(c.lastSeen) << ", " << c.bytesIn << "}";
}

struct Kept {
    QString name;
    PeriodSummary::Key key;
    QString search;
    PeriodSummary summary;
    HistoryRows rows;
    int wholeSummaries = 0;
    int wholeRows = 0;
};

class KeptPeriodsTest : public StoreTest {
protected:
    std::mt19937 rng{7};
    double now = midnight + 9 * 3600;

    void write(double at)
    {
        look(QString("app%1").arg(rng() % 9), QString("192.0.2.%1").arg(rng() % 60), 443 + qint64(rng() % 2), at,
             rng() % 5000, rng() % 700);
    }
    // One look as the monitor writes it: rows and the minute, one transaction.
    void lookAt(double at)
    {
        db().transaction([&] {
            qint64 in = 0;
            for (int w = int(rng() % 6); w > 0; --w) {
                write(at);
                in += 10;
            }
            store->addTraffic(at, in + qint64(rng() % 900), qint64(rng() % 90));
        });
    }
};

} // namespace

// Through looks, a second connection reading while looks commit, names
// found for addresses, a new day, pruning, a rolled-back look and history
// cleared, every answer equals the fresh query of the same snapshot, and
// after the first answer of a period nearly none reads it whole.
TEST_F(KeptPeriodsTest, AnswersKeptFromTheWritesAreTheFreshQueries)
{
    for (int a = 0; a < 8; ++a)
        store->insertApp({QString("app%1").arg(a), QString("App %1").arg(a), "", std::nullopt, false}, AppStatus::new_,
                         noon);
    // Forty days of history before anyone follows it.
    for (int d = 40; d >= 0; --d) {
        for (int w = 0; w < 8; ++w)
            write(midnight - d * 86400.0 + 3600 + double(rng() % 20000));
        store->addTraffic(midnight - d * 86400.0 + 7200, 1000 + d, d);
    }

    SQLiteDB second(store->url(), true);
    const StoreReads reads(second);
    const auto periods = [&](double today) {
        return std::vector<std::pair<QString, PeriodSummary::Key>>{{"today", {today, 15}},
                                                                   {"7 days", {today - 6 * 86400.0, 180}},
                                                                   {"30 days", {today - 29 * 86400.0, 1440}},
                                                                   {"everything", {std::nullopt, 180}}};
    };
    std::vector<std::unique_ptr<Kept>> kept;
    for (const auto& [name, key] : periods(midnight)) {
        for (const QString& search : {QString(), QStringLiteral("192.0.2.1 tcp"), QStringLiteral("named")})
            kept.push_back(std::make_unique<Kept>(Kept{name + " '" + search + "'", key, search,
                                                       PeriodSummary(store->followHistory()),
                                                       HistoryRows(store->followHistory())}));
    }
    constexpr qint64 limit = 40; // well below the rows of a period, so the cut matters
    const auto same = [&](const std::string& step) {
        for (auto& k : kept) {
            const PeriodSummary::Answer got = k->summary.answer(reads, k->key, now, 5);
            const double from = k->key.start.value_or(-62135596800.0);
            const double chartStart = k->key.start ? *k->key.start
                                                   : reads.firstTrafficMinute(now).value_or(now - 86400);
            ASSERT_EQ(got.chartStart, chartStart) << step << ", " << k->name.toStdString();
            ASSERT_EQ(got.points, reads.traffic(chartStart, now, k->key.bucketMinutes))
                << step << ", " << k->name.toStdString();
            ASSERT_EQ(got.topApps, reads.topApps(from, now, 5)) << step << ", " << k->name.toStdString();
            const QList<ConnRecord> rows = k->rows.answer(reads, {k->search, k->key.start, limit});
            ASSERT_EQ(rows, reads.connections(k->search, k->key.start, std::nullopt, std::nullopt, limit))
                << step << ", " << k->name.toStdString();
            k->wholeSummaries += int(k->summary.lastWasWhole());
            k->wholeRows += int(k->rows.lastWasWhole());
        }
    };
    same("first");
    for (int step = 0; step < 150; ++step) {
        now += double(rng() % 40);
        lookAt(now);
        if (rng() % 4 == 0)
            store->setHostName(QString("192.0.2.%1").arg(rng() % 60), "named.example");
        if (rng() % 10 == 0) {
            // Reading from a snapshot taken before the next look commits.
            second.exec("BEGIN");
            reads.historySeq();
            lookAt(now + 1);
            same("look " + std::to_string(step) + ", snapshot before the next look");
            second.exec("COMMIT");
            now += 1;
        }
        same("look " + std::to_string(step));
    }
    // Only the first answer read the period whole; a search's rows are read
    // again when a name found may make more of them match.
    for (const auto& k : kept) {
        EXPECT_EQ(k->wholeSummaries, 1) << k->name.toStdString();
        if (k->search.isEmpty()) {
            EXPECT_EQ(k->wholeRows, 1) << k->name.toStdString();
        }
    }

    // Each of these makes the kept answers read again.
    store->prune(20, now);
    same("pruned");
    try {
        db().transaction([&] {
            write(now);
            store->addTraffic(now, 5000, 5000);
            throw VellError::database("look failed");
        });
    } catch (const VellError&) {
    }
    same("rolled back");
    now = midnight + 86400 + 600; // a new day: Today and the fixed periods start later
    for (auto& k : kept) {
        for (const auto& [name, key] : periods(midnight + 86400)) {
            if (k->name.startsWith(name))
                k->key = key;
        }
    }
    lookAt(now);
    same("a new day");
    lookAt(now + 3);
    same("a look of the new day");
    lookAt(midnight + 86400 - 30); // the clock went back into yesterday
    same("a look dated yesterday");
    store->clearHistory(now + 10);
    same("cleared");
    lookAt(now + 20);
    same("after clearing");
}

// A number of History's writes that the file holds but that is no plain
// count within range (a word, a real, past 64 bits, at the top, negative,
// empty, padded), in the file when the store opens or replacing the number
// while History follows, as does a larger one: after every look the kept
// answers, read on a second connection, are the fresh queries of the same
// snapshot, and a store that opens on such a number reads whole only the
// first time.
TEST_F(KeptPeriodsTest, AnswersStayRightWhateverNumberTheFileHolds)
{
    const QStringList stored{"1000abc", "3.9e3", "99999999999999999999", "9223372036854775806", "-5", "",
                             " 12",     "1000"};
    for (qsizetype v = 0; v < stored.size(); ++v) {
        SCOPED_TRACE("stored '" + stored[v].toStdString() + "'");
        const QString path = dir.filePath(QString("damaged%1.sqlite").arg(v));
        store = std::make_unique<VellStore>(path);
        for (int w = 0; w < 10; ++w)
            write(now - 3600 + double(rng() % 3000));
        store->addTraffic(now - 3600, 500, 50);
        store->setMeta(HistoryJournal::seqKey, stored[v]);
        store.reset();
        store = std::make_unique<VellStore>(path);

        SQLiteDB second(path, true);
        const StoreReads reads(second);
        PeriodSummary summary(store->followHistory());
        HistoryRows rows(store->followHistory());
        int whole = 0;
        const auto same = [&](const std::string& step) {
            const PeriodSummary::Answer got = summary.answer(reads, {std::nullopt, 15}, now, 5);
            const double chartStart = reads.firstTrafficMinute(now).value_or(now - 86400);
            ASSERT_EQ(got.chartStart, chartStart) << step;
            ASSERT_EQ(got.points, reads.traffic(chartStart, now, 15)) << step;
            ASSERT_EQ(got.topApps, reads.topApps(-62135596800.0, now, 5)) << step;
            ASSERT_EQ(rows.answer(reads, {QString(), std::nullopt, 40}),
                      reads.connections({}, std::nullopt, std::nullopt, std::nullopt, 40))
                << step;
            whole += int(summary.lastWasWhole()) + int(rows.lastWasWhole());
        };
        same("first");
        for (int step = 0; step < 4; ++step) {
            now += 30;
            lookAt(now);
            same("look " + std::to_string(step));
        }
        EXPECT_EQ(whole, 2);
        // The store's own number replaced while it runs: by a larger one (a
        // copy of the file put back), then by the damaged one.
        for (const QString& replaced : {QStringLiteral("1000000"), stored[v]}) {
            store->setMeta(HistoryJournal::seqKey, replaced);
            same("replaced by '" + replaced.toStdString() + "'");
            for (int step = 0; step < 2; ++step) {
                now += 30;
                lookAt(now);
                same("look " + std::to_string(step) + " after '" + replaced.toStdString() + "'");
            }
        }
    }
}
