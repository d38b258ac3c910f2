#include "StoreFixture.h"

#include "Store/PeriodSummary.h"
#include "Store/StoreReads.h"

#include <QSet>

#include <limits>
#include <random>

namespace {

class StoreQueriesTest : public StoreTest {
protected:
    // The ids of the history rows a search finds, in their order.
    QList<qint64> found(const QString& search, std::optional<double> from = {}, std::optional<double> to = {},
                        std::optional<QString> app = {}, qint64 limit = 2000)
    {
        QList<qint64> ids;
        for (const ConnRecord& c : store->connections(search, from, to, app, limit))
            ids << c.id;
        return ids;
    }
};

TEST_F(StoreQueriesTest, HistorySearchMatchesEveryTermLiterally)
{
    store->insertApp({"com.example.browser", "Example Browser", "", std::nullopt, false}, AppStatus::new_, noon);
    store->insertApp({"org.mail", "Mail_Box 100%", "", std::nullopt, false}, AppStatus::new_, noon);
    // ids 1..6, each seen a second later than the one before
    store->recordConnection("com.example.browser", NetProto::tcp, remote("192.0.2.1", 443), std::nullopt,
                            "cdn.site.test", "", noon + 1, 0, 0);
    store->recordConnection("com.example.browser", NetProto::udp, remote("192.0.2.44", 4430), std::nullopt, "", "",
                            noon + 2, 0, 0);
    store->recordConnection("org.mail", NetProto::tcp, remote("198.51.100.5", 993), std::nullopt, "imap.mail.test", "",
                            noon + 3, 0, 0);
    store->recordConnection("/usr/bin/fetcher", NetProto::quic, remote("2001:db8::443"), std::nullopt, "", "", noon + 4,
                            0, 0);
    store->recordConnection("org.mail", NetProto::tcp, remote("198.51.100.6", 25), std::nullopt, "MailXBox.test", "",
                            noon + 5, 0, 0);
    store->recordConnection("org.mail", NetProto::tcp, remote("198.51.100.7", 25), std::nullopt, "mail100x.test", "",
                            noon + 6, 0, 0);

    const std::vector<std::pair<QString, QList<qint64>>> cases{
        {"", {6, 5, 4, 3, 2, 1}},
        {"   ", {6, 5, 4, 3, 2, 1}},
        {"browser UDP", {2}},    // both terms, the protocol in capitals
        {"443", {4, 1}},         // the port exactly (not 4430), or digits of the address
        {"-1", {4}},             // a port-less row
        {"EXAMPLE site", {1}},   // app name and host, case-blind
        {"fetcher", {4}},        // an app without a row: found by its key, named by it
        {"mail_box", {6, 5, 3}}, // "_" matches only itself: the name, not "MailXBox"
        {"100%", {6, 5, 3}},     // "%" matches only itself: the name "Mail_Box 100%"
        {"100x", {6}},
        {"mail\tbox", {}}, // a tab is part of the term
        {"quic 2001:db8", {4}},
    };
    for (const auto& [search, ids] : cases)
        EXPECT_EQ(found(search), ids) << search.toStdString();

    const auto rows = store->connections("fetcher");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].appName, "/usr/bin/fetcher");
    EXPECT_EQ(rows[0].remotePort, std::nullopt);
    EXPECT_EQ(store->connections("browser udp")[0].appName, "Example Browser");
    EXPECT_EQ(found("", {}, {}, QString("org.mail"), 2), QList<qint64>({6, 5}));
}

TEST_F(StoreQueriesTest, HistoryWindowKeepsRowsOverlappingThePeriod)
{
    look("a", "192.0.2.1", 1, noon);
    look("a", "192.0.2.1", 1, noon + 100); // row 1 spans noon .. noon+100
    look("a", "192.0.2.2", 1, noon + 200); // row 2 at noon+200
    EXPECT_EQ(found("", noon + 50), QList<qint64>({2, 1}));
    EXPECT_EQ(found("", noon + 101), QList<qint64>({2}));
    EXPECT_EQ(found("", {}, noon + 199), QList<qint64>({1}));
    EXPECT_EQ(found("", noon + 100, noon + 200), QList<qint64>({2, 1}));
    EXPECT_EQ(found("", noon + 101, noon + 199), QList<qint64>());
}

TEST_F(StoreQueriesTest, AlertsNewestFirstAndOpenOnly)
{
    for (AlertStatus s :
         {AlertStatus::open, AlertStatus::dismissed, AlertStatus::allowed, AlertStatus::open, AlertStatus::suspicious})
        store->addAlert(alert(noon, AlertKind::newApp, "", s));
    store->addAlert(alert(noon - 1, AlertKind::newApp));
    const auto ids = [](const QList<VellAlert>& alerts) {
        QList<qint64> out;
        for (const VellAlert& a : alerts)
            out << a.id;
        return out;
    };
    EXPECT_EQ(ids(store->alerts(2)), QList<qint64>({5, 4}));
    EXPECT_EQ(ids(store->alerts()), QList<qint64>({5, 4, 3, 2, 1, 6}));
    EXPECT_EQ(ids(store->alerts(500, true)), QList<qint64>({4, 1, 6}));
    EXPECT_EQ(store->openAlertCount(), 3);
}

TEST_F(StoreQueriesTest, TrafficBucketsAreAlignedToUtcMultiples)
{
    const double hour = 1719914400; // a whole UTC hour
    for (int minute : {7, 14, 16})
        store->addTraffic(hour + minute * 60 + 30, minute, 1);
    EXPECT_EQ(store->traffic(hour, hour + 3600, 15), QList<TrafficPoint>({{hour, 21, 2}, {hour + 900, 16, 1}}));
    for (qint64 width : {0, -5, 1})
        EXPECT_EQ(store->traffic(hour, hour + 3600, width).size(), 3);
    // Both ends are whole minutes and included; the first bucket may start
    // before `from` and sums only the minutes from `from` on.
    EXPECT_EQ(store->traffic(hour + 14 * 60 + 59, hour + 16 * 60, 15),
              QList<TrafficPoint>({{hour, 14, 1}, {hour + 900, 16, 1}}));
    EXPECT_TRUE(store->traffic(hour + 3600, hour + 7200).isEmpty());
}

TEST_F(StoreQueriesTest, FirstTrafficMinuteIsTheFirstPointOfTheWholeTraffic)
{
    const double hour = 1719914400;
    EXPECT_EQ(store->firstTrafficMinute(hour), std::nullopt);
    for (int minute : {16, 7, 3000})
        store->addTraffic(hour + minute * 60 + 30, 5, 0);
    const QList<TrafficPoint> all = store->traffic(-62135596800.0, hour + 4000 * 60, 1);
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(store->firstTrafficMinute(hour + 4000 * 60), all.front().time);
    EXPECT_EQ(store->firstTrafficMinute(hour + 4000 * 60), hour + 7 * 60);
    // Minutes after the end do not count; the end's own minute does.
    EXPECT_EQ(store->firstTrafficMinute(hour + 6 * 60), std::nullopt);
    EXPECT_EQ(store->firstTrafficMinute(hour + 7 * 60 + 59), hour + 7 * 60);
}

TEST_F(StoreQueriesTest, TopAppsByTotalBytesInThePeriod)
{
    for (int i = 0; i < 10; ++i) {
        store->insertApp({QString("app%1").arg(i), QString("App %1").arg(i), "", std::nullopt, false}, AppStatus::new_,
                         noon);
        look(QString("app%1").arg(i), "192.0.2.1", 443, noon, i * 10, 100 - i * 5); // totals 100 + 5i
    }
    look("ghost", "192.0.2.1", 443, noon - 7200, 1000000, 0); // before the period
    look("nameless", "192.0.2.1", 443, noon, 0, 99);
    const auto top = store->topApps(noon - 60, noon + 60);
    ASSERT_EQ(top.size(), 8);
    EXPECT_EQ(top[0], (BusyApp{"App 9", "app9", 90, 55}));
    EXPECT_EQ(top[7].key, "app2");
    const auto eleven = store->topApps(noon - 60, noon + 60, 11);
    ASSERT_FALSE(eleven.isEmpty());
    EXPECT_EQ(eleven.last(), (BusyApp{"nameless", "nameless", 0, 99}));
}

TEST_F(StoreQueriesTest, KnownHostNamesNewestFirst)
{
    db().exec("INSERT INTO hosts VALUES ('192.0.2.1', 'old.test', 1), ('192.0.2.2', 'new.test', 2)");
    EXPECT_EQ(store->knownHostNames(), QList<KnownHost>({{"192.0.2.2", "new.test"}, {"192.0.2.1", "old.test"}}));
    EXPECT_EQ(store->knownHostNames(1).size(), 1);
}

TEST_F(StoreQueriesTest, DigestFollowsTheStoredContent)
{
    // An empty store hashes nothing.
    EXPECT_EQ(store->digest(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    QSet<QString> seen{store->digest()};
    const auto changes = [&](const char* what) {
        const QString d = store->digest();
        EXPECT_FALSE(seen.contains(d)) << what;
        seen.insert(d);
    };
    store->insertApp({"com.a", "A \"quoted\"\n", "", std::nullopt, false}, AppStatus::new_, noon);
    changes("app");
    look("com.a", "192.0.2.1", 443, noon);
    changes("history");
    store->addTraffic(noon, 1, 1);
    changes("traffic");
    db().run("INSERT INTO rules(enabled, app_key, app_name, host, proto, action, created) "
             "VALUES (1, '*', 'Any app', '*', 'any', 'alert', 1)");
    changes("rule");
    store->addAlert(alert(noon, AlertKind::newApp, "com.a"));
    changes("alert");
    store->setAlertStatus(1, AlertStatus::dismissed);
    changes("alert status");
    db().run("DELETE FROM rules");
    changes("rule deleted");

    // Facts, owners and host names outside history do not count.
    const QString before = store->digest();
    store->setMeta("baseline", "1");
    store->setHostName("192.0.2.99", "elsewhere.test");
    store->saveOwner({"NET", "Org", "NL", "192.0.2.0", "192.0.2.255", "rdap", noon});
    EXPECT_EQ(store->digest(), before);
    store->setHostName("192.0.2.1", "named.test");
    changes("host filled in history");

    // The same rows written in the same order give the same digest.
    QTemporaryDir otherDir;
    VellStore other(otherDir.filePath("other.sqlite"));
    other.insertApp({"com.a", "A \"quoted\"\n", "", std::nullopt, false}, AppStatus::new_, noon);
    other.recordConnection("com.a", NetProto::tcp, remote("192.0.2.1", 443), std::nullopt, "named.test", "", noon, 0,
                           0);
    other.addTraffic(noon, 1, 1);
    other.db().run("INSERT INTO rules(enabled, app_key, app_name, host, proto, action, created) "
                   "VALUES (1, '*', 'Any app', '*', 'any', 'alert', 1)");
    other.db().run("DELETE FROM rules");
    other.addAlert(alert(noon, AlertKind::newApp, "com.a", AlertStatus::dismissed));
    EXPECT_EQ(other.digest(), store->digest());
}

} // namespace

namespace {

// The busiest-apps query as it read every period before the unbounded one
// got a plain pass of its own: the reference its answers must equal.
QList<BusyApp> groupedJoin(SQLiteDB& db, double from, double to, qint64 limit)
{
    QList<BusyApp> out;
    for (const SQLRow& row : db.query("SELECT c.app_key AS key, COALESCE(a.name, c.app_key) AS name, "
                                      "SUM(c.bytes_in) AS bytes_in, SUM(c.bytes_out) AS bytes_out "
                                      "FROM connections c LEFT JOIN apps a ON a.key = c.app_key "
                                      "WHERE c.last_seen >= ? AND c.first_seen <= ? GROUP BY +c.app_key "
                                      "ORDER BY SUM(c.bytes_in) + SUM(c.bytes_out) DESC LIMIT ?",
                                      {from, to, limit}))
        out.append({row.str("name"), row.str("key"), *row.intValue("bytes_in"), *row.intValue("bytes_out")});
    return out;
}

} // namespace

// Totals that tie a lot, keys that sort differently as UTF-16 and as bytes,
// apps without a name and rows first seen late: every period and limit
// gives the grouped join's rows in its order.
TEST_F(StoreQueriesTest, TopAppsEqualTheGroupedJoinOverEveryPeriod)
{
    const QStringList keys{"b",
                           "a",
                           "ab",
                           "com.x",
                           QString::fromUtf8("\xef\xbf\xbd"),
                           QString::fromUtf8("\xf0\x9f\x98\x80"),
                           QString::fromUtf8("\xee\x80\x80"),
                           "Z",
                           "",
                           "nameless",
                           "quiet"};
    for (qsizetype k = 0; k < keys.size() - 2; ++k)
        store->insertApp({keys[k], "App " + QString::number(k % 3), "", std::nullopt, false}, AppStatus::new_, noon);
    std::mt19937 rng(7);
    for (int i = 0; i < 600; ++i) {
        const QString& key = keys[qsizetype(rng() % keys.size())];
        const double at = noon - 86400 * 3 + double(rng() % (86400 * 4));
        // Bytes of 0, 1 or 2 make equal totals common.
        look(key, QString("192.0.2.%1").arg(rng() % 50), 443, at, rng() % 3, rng() % 2);
    }
    look("quiet", "192.0.2.1", 443, noon - 86400 * 5); // the earliest row, no bytes
    const double distantPast = -62135596800.0;
    for (const double from : {distantPast, noon - 86400 * 5, noon - 86400 * 5 + 1, noon - 86400, noon})
        for (const double to : {noon + 86400, noon, noon - 86400 * 2})
            for (const qint64 limit : {1, 3, 8, 100})
                EXPECT_EQ(store->topApps(from, to, limit), groupedJoin(db(), from, to, limit))
                    << qint64(from) << " " << qint64(to) << " " << limit;
    EXPECT_TRUE(store->topApps(distantPast, noon - 86400 * 6).isEmpty());
    db().exec("DELETE FROM connections");
    EXPECT_TRUE(store->topApps(distantPast, noon).isEmpty());
}

// The last hour's busiest apps kept from the store's writes equal the
// query's answer through new rows, rows written again inside and outside
// the hour, a new day, a clock that moves on, jumps and goes back, pruning,
// a rolled-back look and history cleared.
TEST_F(StoreQueriesTest, RecentTopAppsFollowTheStoreExactly)
{
    for (int a = 0; a < 6; ++a)
        store->insertApp({QString("app%1").arg(a), QString("App %1").arg(a), "", std::nullopt, false}, AppStatus::new_,
                         noon);
    std::mt19937 rng(11);
    double now = midnight + 1800; // the hour reaches into the day before
    const auto write = [&](double at) {
        look(QString("app%1").arg(rng() % 7), QString("192.0.2.%1").arg(rng() % 40), 443, at, rng() % 4, rng() % 3);
    };
    const auto same = [&](const char* step) {
        for (const qint64 limit : {6, 100})
            ASSERT_EQ(store->recentTopApps(3600, now, limit), store->topApps(now - 3600, now, limit))
                << step << " at " << qint64(now);
    };
    for (int i = 0; i < 200; ++i)
        write(now - 7200 + double(rng() % 7200));
    same("first ask");
    for (int step = 0; step < 120; ++step) {
        now += double(rng() % 400);
        for (int w = int(rng() % 5); w > 0; --w)
            write(now - double(rng() % 30));
        same("looks");
    }
    // A row idle for hours comes back, with the bytes of its whole day.
    look("app1", "198.51.100.9", 80, now - 5000, 1000, 1000);
    same("idle row left");
    look("app1", "198.51.100.9", 80, now, 1, 1);
    same("idle row back");
    now -= 3000; // the clock goes back: rows last seen after it still count, later rows first seen do not
    same("clock back");
    now += 3000 + 86400;
    same("a day on");
    for (int w = 0; w < 20; ++w)
        write(now - double(rng() % 100));
    same("new day");

    store->prune(1, now + 86400 - 600); // removes rows inside the hour
    same("pruned");
    try {
        db().transaction([&] {
            write(now);
            look("app2", "203.0.113.1", 443, now, 5000, 5000);
            throw VellError::database("look failed");
        });
    } catch (const VellError&) {
    }
    same("rolled back");
    store->clearHistory(now + 1);
    same("cleared");
    write(now);
    same("after clearing");
}

// Byte counts near the 64-bit limit, as a damaged file may hold them and as
// looks then add to them: the busiest apps rank by their true totals and
// show each sum stopped at the limit, over the whole history and over a
// period, kept or read afresh; the rows, the apps' totals, the traffic
// minutes and the chart's buckets stop at the limit too.
TEST_F(StoreQueriesTest, ByteCountsNearTheLimitSaturate)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 half = qint64(1) << 62;
    store->insertApp({"big", "Big", "", std::nullopt, false}, AppStatus::new_, noon);
    look("old", "192.0.2.9", 443, noon - 86400, 1, 1); // before today: a period from midnight leaves it out
    look("big", "192.0.2.1", 443, noon, max - 10, 0);
    look("big", "192.0.2.2", 443, noon, 20, 0);       // in: max + 10
    look("even", "192.0.2.1", 443, noon, half, half); // total: max + 1
    look("out", "192.0.2.1", 443, noon, 0, max);      // total: max
    look("small", "192.0.2.1", 443, noon, 1000, 1000);
    const QList<BusyApp> before{{"Big", "big", max, 0},
                                {"even", "even", half, half},
                                {"out", "out", 0, max},
                                {"small", "small", 1000, 1000}};
    EXPECT_EQ(store->topApps(midnight, noon + 60), before);
    EXPECT_EQ(store->topApps(-62135596800.0, noon + 60, 4), before);
    EXPECT_EQ(store->recentTopApps(3600, noon + 60), before);
    const StoreReads reads(db());
    PeriodSummary today(store->followHistory());
    EXPECT_EQ(today.answer(reads, {midnight, 15}, noon + 60, 8).topApps, before);

    look("out", "192.0.2.1", 443, noon + 30, 0, 5);
    look("even", "192.0.2.1", 443, noon + 30, half, 0);
    const QList<BusyApp> after{{"even", "even", max, half},
                               {"Big", "big", max, 0},
                               {"out", "out", 0, max},
                               {"small", "small", 1000, 1000}};
    EXPECT_EQ(today.answer(reads, {midnight, 15}, noon + 60, 8).topApps, after);
    EXPECT_EQ(store->topApps(midnight, noon + 60), after);
    EXPECT_EQ(store->recentTopApps(3600, noon + 60), after);
    EXPECT_EQ(store->connections({}, {}, {}, QString("out")).value(0).bytesOut, max);
    store->touchApp("big", noon, max - 1, 0);
    store->touchApp("big", noon, 2, 0);
    EXPECT_EQ(store->app("big").value_or(AppRecord()).bytesIn, max);

    store->addTraffic(noon, max - 1, 3);
    store->addTraffic(noon, 5, 0);
    store->addTraffic(noon + 60, 7, max);
    EXPECT_EQ(store->traffic(noon, noon + 60, 1), QList<TrafficPoint>({{noon, max, 3}, {noon + 60, 7, max}}));
    EXPECT_EQ(store->traffic(midnight, noon + 60, 15), QList<TrafficPoint>({{noon, max, max}}));
    EXPECT_EQ(today.answer(reads, {midnight, 15}, noon + 60, 8).points, store->traffic(midnight, noon + 60, 15));
}

TEST_F(StoreQueriesTest, RecentAppNamesAreTheFirstAppsAndTheAskedOne)
{
    for (int i = 0; i < 6; ++i)
        store->insertApp({QString("app%1").arg(i), QString("App %1").arg(i), "/p", std::nullopt, false},
                         AppStatus::new_, noon + i);
    const auto keysAndNames = [](const QList<AppRecord>& apps) {
        QStringList out;
        for (const AppRecord& app : apps)
            out << app.key + u'=' + app.name;
        return out;
    };
    const QList<AppRecord> all = store->apps();
    const struct {
        qint64 limit;
        QString also;
        QStringList expected;
    } cases[] = {
        {3, {}, keysAndNames(all.mid(0, 3))},
        {3, "app4", keysAndNames(all.mid(0, 3))}, // among them already (newest first)
        {3, "app0", keysAndNames(all.mid(0, 3)) << "app0=App 0"},
        {3, "gone", keysAndNames(all.mid(0, 3))},
        {10, "app0", keysAndNames(all)},
        {0, "app2", {"app2=App 2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keysAndNames(store->recentAppNames(c.limit, c.also)), c.expected)
            << c.limit << ' ' << c.also.toStdString();
}

TEST_F(StoreQueriesTest, RecentAppNamesBreakTiesAsTheAppListDoes)
{
    // Every app of one look shares its last_seen; inserted against key order,
    // so the table's own order differs from the app list's.
    for (int i = 19; i >= 0; --i)
        store->insertApp({QString("app%1").arg(i, 2, 10, QChar('0')), QString("App %1").arg(i), "/p", std::nullopt,
                          false},
                         AppStatus::new_, noon);
    store->insertApp({"zzz.newest", "Newest", "/p", std::nullopt, false}, AppStatus::new_, noon + 1);
    const auto keys = [](const QList<AppRecord>& apps) {
        QStringList out;
        for (const AppRecord& app : apps)
            out << app.key;
        return out;
    };
    const QList<AppRecord> all = store->apps();
    EXPECT_EQ(keys(store->recentAppNames(7)), keys(all.mid(0, 7)));
    EXPECT_EQ(keys(store->recentAppNames(7, all.last().key)), keys(all.mid(0, 7)) << all.last().key);
}
