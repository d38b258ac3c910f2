#include "StoreFixture.h"

#include <QSet>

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
    store->recordConnection("org.mail", NetProto::tcp, remote("198.51.100.5", 993), std::nullopt, "imap.mail.test",
                            "", noon + 3, 0, 0);
    store->recordConnection("/usr/bin/fetcher", NetProto::quic, remote("2001:db8::443"), std::nullopt, "", "",
                            noon + 4, 0, 0);
    store->recordConnection("org.mail", NetProto::tcp, remote("198.51.100.6", 25), std::nullopt, "MailXBox.test", "",
                            noon + 5, 0, 0);
    store->recordConnection("org.mail", NetProto::tcp, remote("198.51.100.7", 25), std::nullopt, "mail100x.test", "",
                            noon + 6, 0, 0);

    const std::vector<std::pair<QString, QList<qint64>>> cases{
        {"", {6, 5, 4, 3, 2, 1}},
        {"   ", {6, 5, 4, 3, 2, 1}},
        {"browser UDP", {2}},             // both terms, the protocol in capitals
        {"443", {4, 1}},                  // the port exactly (not 4430), or digits of the address
        {"-1", {4}},                      // a port-less row
        {"EXAMPLE site", {1}},            // app name and host, case-blind
        {"fetcher", {4}},                 // an app without a row: found by its key, named by it
        {"mail_box", {6, 5, 3}},          // "_" matches only itself: the name, not "MailXBox"
        {"100%", {6, 5, 3}},              // "%" matches only itself: the name "Mail_Box 100%"
        {"100x", {6}},
        {"mail\tbox", {}},                // a tab is part of the term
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
    look("a", "192.0.2.1", 1, noon + 100);  // row 1 spans noon .. noon+100
    look("a", "192.0.2.2", 1, noon + 200);  // row 2 at noon+200
    EXPECT_EQ(found("", noon + 50), QList<qint64>({2, 1}));
    EXPECT_EQ(found("", noon + 101), QList<qint64>({2}));
    EXPECT_EQ(found("", {}, noon + 199), QList<qint64>({1}));
    EXPECT_EQ(found("", noon + 100, noon + 200), QList<qint64>({2, 1}));
    EXPECT_EQ(found("", noon + 101, noon + 199), QList<qint64>());
}

TEST_F(StoreQueriesTest, AlertsNewestFirstAndOpenOnly)
{
    for (AlertStatus s : {AlertStatus::open, AlertStatus::dismissed, AlertStatus::allowed, AlertStatus::open,
                          AlertStatus::suspicious})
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
    const double hour = 1719914400;  // a whole UTC hour
    for (int minute : {7, 14, 16})
        store->addTraffic(hour + minute * 60 + 30, minute, 1);
    EXPECT_EQ(store->traffic(hour, hour + 3600, 15),
              QList<TrafficPoint>({{hour, 21, 2}, {hour + 900, 16, 1}}));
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
        store->insertApp({QString("app%1").arg(i), QString("App %1").arg(i), "", std::nullopt, false},
                         AppStatus::new_, noon);
        look(QString("app%1").arg(i), "192.0.2.1", 443, noon, i * 10, 100 - i * 5);  // totals 100 + 5i
    }
    look("ghost", "192.0.2.1", 443, noon - 7200, 1000000, 0);  // before the period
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
