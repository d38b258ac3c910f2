/*
 * Checks how the store's edits and clean-ups move its revision: status changes, pruning history
 * older than a number of days, clearing history, and a clean-up that fails partway. A rise shows
 * both through the revisionChanged signal and through revision(), which starts at 0 on a fresh
 * store. Apps and alerts are shown to outlive pruning.
 */
#include "StoreFixture.h"

#include <QSignalSpy>

namespace {

class StoreEditsTest : public StoreTest {};

TEST_F(StoreEditsTest, StatusEditsRaiseTheRevisionEvenWithoutARow)
{
    store->insertApp({"com.a", "A", "", std::nullopt, false}, AppStatus::new_, noon);
    const qint64 id = store->addAlert(alert(noon, AlertKind::newApp, "com.a"));
    QSignalSpy spy(store.get(), &VellStore::revisionChanged);

    store->setAppStatus("com.a", AppStatus::suspicious);
    store->setAlertStatus(id, AlertStatus::dismissed);
    // Edits that name an app or alert that does not exist still emit revisionChanged, so the spy
    // counts all four.
    store->setAppStatus("nobody", AppStatus::allowed);
    store->setAlertStatus(999, AlertStatus::allowed);
    EXPECT_EQ(store->app("com.a")->status, AppStatus::suspicious);
    ASSERT_FALSE(store->alerts().isEmpty());
    EXPECT_EQ(store->alerts().front().status, AlertStatus::dismissed);
    EXPECT_EQ(spy.size(), 4);

    db().exec("DROP TABLE alerts");
    // With the table gone, the edit throws a database error and emits nothing.
    EXPECT_EQ(thrown([&] { store->setAlertStatus(id, AlertStatus::open); }).kind(), VellError::Kind::database);
    EXPECT_EQ(spy.size(), 4);
}

TEST_F(StoreEditsTest, RetentionKeepsWholeDaysOfSecondsBeforeNow)
{
    const double now = noon;
    // The cut-off is thirty days before now; a connection is kept when it was last seen at or
    // after this second, and traffic when its minute is at or after the cut-off's minute.
    const double cutoff = now - 30 * 86400.0;
    store->insertApp({"com.a", "A", "", std::nullopt, false}, AppStatus::new_, cutoff - 10 * 86400.0);
    store->addAlert(alert(cutoff - 10 * 86400.0, AlertKind::newApp, "com.a"));
    look("com.a", "192.0.2.1", 1, cutoff);                 // last seen exactly at the cut-off: kept
    look("com.a", "192.0.2.2", 1, cutoff - 1);             // a second earlier: removed
    look("com.a", "192.0.2.3", 1, cutoff - 86400.0 * 0.5); // same day key as a kept row, still removed
    look("com.a", "192.0.2.4", 1, cutoff - 5000);          // started long before, seen again after: kept
    look("com.a", "192.0.2.4", 1, cutoff + 5000);
    const qint64 cutoffMinute = qint64(cutoff) / 60;
    store->addTraffic((cutoffMinute - 1) * 60.0 + 59, 1, 1); // the minute before the cut-off's: removed
    store->addTraffic(cutoffMinute * 60.0, 1, 1);            // the cut-off's own minute: kept

    // A keep of zero or fewer days removes nothing and leaves the revision alone.
    for (int keep : {0, -1}) {
        EXPECT_EQ(store->prune(keep, now), VellStore::Pruned{});
        EXPECT_EQ(store->connectionCount(), 4);
    }
    EXPECT_EQ(store->revision(), 0);

    // Removes .2 and .3 (two rows) and the earlier traffic minute (one); .4 stays as one row
    // because its later look falls after the cut-off.
    EXPECT_EQ(store->prune(30, now), (VellStore::Pruned{2, 1}));
    EXPECT_EQ(store->revision(), 1);
    QStringList kept;
    for (const ConnRecord& c : store->connections())
        kept << c.remoteIP;
    EXPECT_EQ(kept, QStringList({"192.0.2.4", "192.0.2.1"}));
    // scalarInt reads the single remaining minute.
    EXPECT_EQ(count("SELECT minute FROM traffic"), cutoffMinute);

    // Nothing left to remove: no revision. Apps and alerts are never pruned.
    EXPECT_EQ(store->clearOldHistoryNow(30, now), VellStore::Pruned{});
    EXPECT_EQ(store->revision(), 1);
    EXPECT_EQ(store->appCount(), 1);
    EXPECT_EQ(store->alerts().size(), 1);
}

TEST_F(StoreEditsTest, ClearingHistoryKeepsTheCurrentMinuteAndAlwaysRaisesTheRevision)
{
    const double now = noon + 30;
    look("a", "192.0.2.1", 1, now - 1);
    look("a", "192.0.2.2", 1, now);
    store->addTraffic(now - 60, 1, 1);
    store->addTraffic(now - 30, 1, 1); // the current minute
    store->clearHistory(now);
    EXPECT_EQ(store->connectionCount(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM traffic"), 1);
    EXPECT_EQ(count("SELECT minute FROM traffic"), qint64(now) / 60);
    store->clearHistory(now);
    // The second clear finds nothing new, yet it still raises the revision, which reaches 2 in
    // all.
    EXPECT_EQ(store->revision(), 2);
}

TEST_F(StoreEditsTest, AFailedCleanUpRollsBackAndKeepsTheRevision)
{
    look("a", "192.0.2.1", 1, noon - 90 * 86400.0);
    db().exec("DROP TABLE traffic");
    EXPECT_EQ(thrown([&] { store->prune(30, noon); }), VellError::database("no such table: traffic"));
    // The whole clean-up is rolled back: the 90-day-old row, which prune(30) would remove, is
    // still there and the revision stays 0.
    EXPECT_EQ(store->connectionCount(), 1);
    EXPECT_EQ(store->revision(), 0);
}

} // namespace
