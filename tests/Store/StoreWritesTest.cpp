/*
 * Checks VellStore's write paths. History rows merge per local day, app, protocol, address and
 * port, apps are inserted once and then touched, traffic is summed per minute, and alerts get new
 * ids. Host names from reverse lookups fill history rows, owner ranges are stored, and writes and
 * reads are tried on missing tables. The Row type and row() helper read one connections row with
 * plain SQL, so tests see stored columns rather than what a reader makes of them.
 */
#include "StoreFixture.h"

#include "Capture/ReverseDNS.h"

namespace {

// Mirrors the connections columns that row() reads. localPort is optional because local_port may
// be NULL.
struct Row {
    QString day;
    qint64 seen;
    double first, last;
    qint64 in, out;
    QString host, iface;
    std::optional<qint64> localPort;
};

class StoreWritesTest : public StoreTest {
protected:
    // Expects exactly one row to match the WHERE fragment. On any other count it records a failure
    // and returns an empty Row so the test can go on. The dereferences assume the count and time
    // columns are not NULL.
    Row row(const QString& where)
    {
        const auto rows = db().query("SELECT * FROM connections WHERE " + where);
        EXPECT_EQ(rows.size(), 1u) << where.toStdString();
        if (rows.size() != 1)
            return {};
        const SQLRow& r = rows.front();
        return {r.str("day"),
                *r.intValue("seen_count"),
                *r.doubleValue("first_seen"),
                *r.doubleValue("last_seen"),
                *r.intValue("bytes_in"),
                *r.intValue("bytes_out"),
                r.str("host"),
                r.str("iface"),
                r.intValue("local_port")};
    }
};

TEST_F(StoreWritesTest, HistoryRowsSumLooksPerLocalDayAndDestination)
{
    // The first look sets the interface to en0 and the local port to 50001.
    store->recordConnection("app", NetProto::tcp, remote("192.0.2.1", 443), 50001, "", "en0", noon, 10, 1);
    store->recordConnection("app", NetProto::tcp, remote("192.0.2.1", 443), 50002, "", "", noon + 60, 5, 2);
    // Recorded late, with an earlier time: bytes and count grow, last_seen stays.
    store->recordConnection("app", NetProto::tcp, remote("192.0.2.1", 443), std::nullopt, "", "", noon + 30, 1, 0);
    Row r = row("remote_port = 443");
    EXPECT_EQ(r.day, "2024-07-02");
    EXPECT_EQ(r.seen, 3);
    EXPECT_EQ(r.first, noon);
    EXPECT_EQ(r.last, noon + 60);
    EXPECT_EQ(r.in, 16);
    EXPECT_EQ(r.out, 3);
    EXPECT_EQ(r.iface, "en0"); // an empty interface does not wipe a known one
    EXPECT_EQ(r.localPort, 50001);

    // Without a port, the same address is another destination; two port-less
    // looks share their row; local midnight starts a new row.
    look("app", "192.0.2.1", std::nullopt, noon);
    look("app", "192.0.2.1", std::nullopt, noon + 1);
    EXPECT_EQ(row("remote_port = -1").seen, 2);
    EXPECT_EQ(row("remote_port = -1").localPort, std::nullopt);
    // One second before local midnight falls on 2024-07-01, so it opens a row of its own.
    look("app", "192.0.2.1", 443, midnight - 1);
    EXPECT_EQ(row("day = '2024-07-01'").seen, 1);
    // So do another protocol and another app.
    look("app", "192.0.2.1", 443, noon, 0, 0, NetProto::udp);
    look("other", "192.0.2.1", 443, noon);
    // Five rows: port 443 on each of the two days, port -1, the udp row and the other app's row.
    EXPECT_EQ(store->connectionCount(), 5);
}

TEST_F(StoreWritesTest, TheFirstHostNameSticksAndALaterInterfaceReplaces)
{
    const Endpoint to = remote("198.51.100.7", 80);
    store->recordConnection("app", NetProto::tcp, to, std::nullopt, "", "", noon, 0, 0);
    store->recordConnection("app", NetProto::tcp, to, std::nullopt, "first.test", "en0", noon, 0, 0);
    store->recordConnection("app", NetProto::tcp, to, std::nullopt, "second.test", "en1", noon, 0, 0);
    // "1" matches every row, and there is only one.
    const Row r = row("1");
    EXPECT_EQ(r.host, "first.test");
    EXPECT_EQ(r.iface, "en1");
}

TEST_F(StoreWritesTest, AppsAreInsertedOnceAndTouched)
{
    const AppIdentity a{"com.a", "A", "/Applications/A.app", QString("com.a"), false};
    store->insertApp(a, AppStatus::learned, noon);
    // A second insert with the same key changes nothing: the identity, status, first-seen time and
    // note all stay from the first insert.
    store->insertApp({"com.a", "Renamed", "", std::nullopt, true}, AppStatus::new_, noon + 5);
    auto rec = store->app("com.a");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->identity(), a);
    EXPECT_EQ(rec->status, AppStatus::learned);
    EXPECT_EQ(rec->firstSeen, noon);
    EXPECT_EQ(rec->note, "");

    store->touchApp("com.a", noon + 10, 100, 7);
    // The older time does not lower lastSeen, but its bytes still add up: 100+1 in and 7+1 out.
    store->touchApp("com.a", noon + 2, 1, 1);
    // Touching an unknown key creates no app.
    store->touchApp("nobody", noon, 1, 1);
    rec = store->app("com.a");
    EXPECT_EQ(rec->lastSeen, noon + 10);
    EXPECT_EQ(rec->bytesIn, 101);
    EXPECT_EQ(rec->bytesOut, 8);
    EXPECT_EQ(store->app("nobody"), std::nullopt);
    EXPECT_EQ(store->appCount(), 1);
}

TEST_F(StoreWritesTest, TrafficIsSummedPerMinuteAndEmptyLooksWriteNothing)
{
    // Zero and negative amounts write no traffic row.
    store->addTraffic(noon, 0, 0);
    store->addTraffic(noon, -3, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM traffic"), 0);
    // Both times fall in the same minute as noon and sum there (0+10 in, 5+1 out), while noon+60
    // starts the second row.
    store->addTraffic(noon + 1, 0, 5);
    store->addTraffic(noon + 59.9, 10, 1);
    store->addTraffic(noon + 60, 1, 1);
    const auto rows = db().query("SELECT * FROM traffic ORDER BY minute");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].intValue("minute"), qint64(noon) / 60);
    EXPECT_EQ(rows[0].intValue("bytes_in"), 10);
    EXPECT_EQ(rows[0].intValue("bytes_out"), 6);
}

TEST_F(StoreWritesTest, AlertsGetNewIdsAndAreFoundByKindAppDestinationAndAge)
{
    VellAlert stored{.id = 77,
                     .time = noon,
                     .kind = AlertKind::rule,
                     .appKey = "com.a",
                     .appName = "A",
                     .title = "t",
                     .detail = "d",
                     .remote = "site.test:443",
                     .status = AlertStatus::dismissed};
    // The alert's own id 77 is ignored, and each add returns the next id.
    const qint64 first = store->addAlert(stored);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(store->addAlert(stored), 2);
    stored.id = first;
    ASSERT_FALSE(store->alerts().isEmpty());
    // alerts() lists the newest first, so the first alert, read back with its new id, is last.
    EXPECT_EQ(store->alerts().back(), stored);

    struct Case {
        AlertKind kind;
        QString app;
        std::optional<QString> remote;
        std::optional<double> since;
        bool exists;
    };
    // A missing remote or since matches any value. The since bound includes an alert at exactly
    // that time, so noon matches and noon+1 does not.
    const Case cases[] = {
        {AlertKind::rule, "com.a", std::nullopt, std::nullopt, true}, // dismissed alerts count
        {AlertKind::rule, "com.a", QString("site.test:443"), noon, true},
        {AlertKind::rule, "com.a", QString("other.test:443"), std::nullopt, false},
        {AlertKind::rule, "com.a", std::nullopt, noon + 1, false},
        {AlertKind::suspicious, "com.a", std::nullopt, std::nullopt, false},
        {AlertKind::rule, "com.b", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store->alertExists(c.kind, c.app, c.remote, c.since), c.exists)
            << AlertKinds::text(c.kind).toStdString() << " " << c.app.toStdString();
}

TEST_F(StoreWritesTest, HostNamesFillEmptyHistoryHostsOfEveryDay)
{
    store->recordConnection("app", NetProto::tcp, remote("192.0.2.9", 443), std::nullopt, "", "", midnight - 100, 0, 0);
    store->recordConnection("app", NetProto::tcp, remote("192.0.2.9", 443), std::nullopt, "", "", noon, 0, 0);
    store->recordConnection("app", NetProto::udp, remote("192.0.2.9", 53), std::nullopt, "kept.test", "", noon, 0, 0);
    look("app", "192.0.2.10", 443, noon);
    const qint64 revision = store->revision();

    // Every empty host for this address is filled, on both days. The row that already has a name,
    // and the other address's row, keep theirs.
    store->setHostName("192.0.2.9", "named.test");
    EXPECT_EQ(count("SELECT COUNT(*) FROM connections WHERE host = 'named.test'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM connections WHERE host = 'kept.test'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM connections WHERE host = ''"), 1);
    // The name is not in the resolver's cache until cachedHost() is asked, which then hands it
    // over. Storing names does not raise the revision.
    EXPECT_EQ(ReverseDNS::shared().cached("192.0.2.9"), std::nullopt);
    EXPECT_EQ(store->cachedHost("192.0.2.9"), "named.test");
    EXPECT_EQ(ReverseDNS::shared().cached("192.0.2.9"), "named.test"); // handed to the resolver's cache
    EXPECT_EQ(store->revision(), revision);

    store->setHostName("192.0.2.9", "renamed.test");
    EXPECT_EQ(store->cachedHost("192.0.2.9"), "renamed.test");
    // A second name for the address replaces the first in its single hosts row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM hosts"), 1);

    // An empty name gives no cached host for that address.
    store->setHostName("192.0.2.11", "");
    EXPECT_EQ(store->cachedHost("192.0.2.11"), std::nullopt);
    EXPECT_EQ(ReverseDNS::shared().cached("192.0.2.11"), std::nullopt);
    EXPECT_EQ(store->cachedHost("192.0.2.12"), std::nullopt);

    // Several answers at once, in one transaction: each name is kept and
    // fills its own address's rows; an address asked for before is no
    // longer taken for one without a name.
    store->setHostNames({{"192.0.2.10", "ten.test"}, {"192.0.2.12", "twelve.test"}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM connections WHERE host = 'ten.test'"), 1);
    EXPECT_EQ(store->cachedHost("192.0.2.12"), "twelve.test");
    EXPECT_EQ(count("SELECT COUNT(*) FROM hosts"), 4);
}

TEST_F(StoreWritesTest, OwnersAreKeptPerRangeAndTheNewestCoveringOneAnswers)
{
    const auto owner = [](const QString& start, const QString& end, const QString& org, double fetched) {
        return OwnerInfo{"NET", org, "NL", start, end, "rdap.example.test", fetched};
    };
    store->saveOwner(owner("198.18.0.0", "198.19.255.255", "Wide", 100));
    store->saveOwner(owner("198.18.0.0", "198.18.0.255", "Narrow old", 200));
    store->saveOwner(owner("198.18.0.0", "198.18.0.255", "Narrow", 300));
    // Saving the same start and end again replaces that range's row, so three saves leave two
    // rows; each save raises the revision.
    EXPECT_EQ(count("SELECT COUNT(*) FROM owners"), 2);
    EXPECT_EQ(store->revision(), 3);

    // Both ranges cover .0.9, and the narrow one saved at 300 answers. The top address is covered
    // only by the wide range, and addresses outside both, IPv6 included, have no owner.
    EXPECT_EQ(store->owner("198.18.0.9"), owner("198.18.0.0", "198.18.0.255", "Narrow", 300));
    EXPECT_EQ(store->owner("198.19.255.255")->org, "Wide");
    EXPECT_EQ(store->owner("198.20.0.0"), std::nullopt);
    EXPECT_EQ(store->owner("2001:db8::1"), std::nullopt);

    // A failed write is dropped, and the revision still rises.
    db().exec("DROP TABLE owners");
    store->saveOwner(owner("203.0.113.0", "203.0.113.255", "Gone", 400));
    EXPECT_EQ(store->revision(), 4);
    EXPECT_EQ(store->owner("198.18.0.9"), std::nullopt);
}

TEST_F(StoreWritesTest, WritesThrowDatabaseErrorsAndReadsAnswerEmpty)
{
    // Writes throw a database error carrying SQLite's message, while reads on the same missing
    // tables give no app, false, an empty list and zero.
    db().exec("DROP TABLE apps; DROP TABLE alerts;");
    EXPECT_EQ(thrown([&] {
                  store->insertApp({"k", "n", "", std::nullopt, false}, AppStatus::new_, noon);
              }),
              VellError::database("no such table: apps"));
    EXPECT_EQ(thrown([&] { store->addAlert({}); }).kind(), VellError::Kind::database);
    EXPECT_EQ(store->app("k"), std::nullopt);
    EXPECT_FALSE(store->alertExists(AlertKind::info, "", std::nullopt, std::nullopt));
    EXPECT_TRUE(store->apps().isEmpty());
    EXPECT_EQ(store->openAlertCount(), 0);
}

} // namespace
