#include "MonitorFixture.h"

#include "Base/SnapshotMode.h"
#include "Capture/ReverseDNS.h"
#include "Platform/Settings.h"
#include "support/TestSupport.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>

namespace {

class Polling : public MonitorTest {
protected:
    std::atomic<int> looks{0};
    std::atomic<int> held{0}; // looks that reached the gate
    QSemaphore gate;          // the provider waits here while a test holds a look in flight
    bool holdLooks = false;

    void SetUp() override
    {
        MonitorTest::SetUp();
        useCountingProvider(*monitor);
    }
    void TearDown() override
    {
        gate.release(100);
        MonitorTest::TearDown();
    }
    void useCountingProvider(NetMonitor& m)
    {
        m.snapshotProvider = [this] {
            if (holdLooks) {
                ++held;
                gate.acquire();
            }
            return look(noon + looks.fetch_add(1), {flow("App", "203.0.113.1", 443)});
        };
    }
    bool settle(NetMonitor& m)
    {
        return QTest::qWaitFor([&] { return !m.busy(); }, 30000);
    }
};

TEST_F(Polling, StartLooksAtOnceAndOnlyOnce)
{
    monitor->start();
    EXPECT_TRUE(monitor->running());
    EXPECT_TRUE(monitor->busy()); // the first look did not wait for a tick
    EXPECT_EQ(monitor->pollInterval(), 3000);
    monitor->start();
    ASSERT_TRUE(settle(*monitor));
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(monitor->lastUpdate(), noon);
    monitor->stop();
    EXPECT_FALSE(monitor->running());
    EXPECT_EQ(monitor->pollInterval(), std::nullopt);
}

TEST_F(Polling, TicksWhileALookIsInFlightAreDropped)
{
    holdLooks = true;
    bool called = false;
    monitor->poll();
    monitor->poll([&](const IngestReport&) { called = true; });
    monitor->poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held == 1; }, 10000));
    gate.release();
    ASSERT_TRUE(settle(*monitor));
    EXPECT_EQ(looks, 1);
    EXPECT_FALSE(called);
    // The next call after the hand-back takes a look.
    gate.release();
    monitor->poll();
    ASSERT_TRUE(settle(*monitor));
    EXPECT_EQ(looks, 2);
}

TEST_F(Polling, ALookInFlightWhenStoppedIsStillPublished)
{
    holdLooks = true;
    monitor->start();
    monitor->stop();
    EXPECT_FALSE(monitor->running());
    gate.release();
    ASSERT_TRUE(settle(*monitor));
    EXPECT_EQ(monitor->lastUpdate(), noon);
    EXPECT_EQ(monitor->live().size(), 1);
}

TEST_F(Polling, WithoutAStoreLooksAreTakenAndDropped)
{
    VellStore::setShared(nullptr);
    QSignalSpy live(monitor.get(), &NetMonitor::liveChanged);
    bool called = false;
    monitor->poll([&](const IngestReport&) { called = true; });
    ASSERT_TRUE(settle(*monitor));
    EXPECT_EQ(looks, 1);
    EXPECT_FALSE(called);
    EXPECT_EQ(live.count(), 0);
    EXPECT_EQ(monitor->lastUpdate(), std::nullopt);
}

TEST_F(Polling, RestartAppliesANewIntervalOnlyToARunningMonitor)
{
    {
        const auto seconds = TestSupport::Scoped::pref("pm.pollSeconds", 12.5);
        monitor->restart();
        EXPECT_FALSE(monitor->running());
        EXPECT_EQ(looks, 0);
    }
    {
        const auto seconds = TestSupport::Scoped::pref("pm.pollSeconds", 5);
        monitor->start();
        EXPECT_EQ(monitor->pollInterval(), 5000);
    }
    const auto seconds = TestSupport::Scoped::pref("pm.pollSeconds", 12.5);
    EXPECT_EQ(monitor->pollInterval(), 5000); // a running monitor keeps its interval
    monitor->restart();
    EXPECT_TRUE(monitor->running());
    EXPECT_EQ(monitor->pollInterval(), 12500);
    monitor->stop();
}

// Every tick of the poll timer takes a look. The ticks are sent by hand: the
// interval is long enough that the real timer never fires during the test.
TEST_F(Polling, TheTimerKeepsLooking)
{
    const auto seconds = TestSupport::Scoped::pref("pm.pollSeconds", 30);
    monitor->start();
    ASSERT_TRUE(settle(*monitor));
    EXPECT_EQ(looks, 1); // the look taken at once
    auto* timer = monitor->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 30000);
    for (int tick = 1; tick <= 2; ++tick) {
        ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
        ASSERT_TRUE(settle(*monitor));
        EXPECT_EQ(looks, 1 + tick);
    }
    monitor->stop();
    EXPECT_EQ(monitor->findChild<QTimer*>(), nullptr);
}

TEST_F(Polling, ALookPublishesEveryFieldAndTheAlertCountOnlyWhenItChanges)
{
    QSignalSpy live(monitor.get(), &NetMonitor::liveChanged), listening(monitor.get(), &NetMonitor::listeningChanged),
        rateIn(monitor.get(), &NetMonitor::rateInChanged), rateOut(monitor.get(), &NetMonitor::rateOutChanged),
        graph(monitor.get(), &NetMonitor::graphChanged), problem(monitor.get(), &NetMonitor::lastProblemChanged),
        update(monitor.get(), &NetMonitor::lastUpdateChanged), source(monitor.get(), &NetMonitor::sourceChanged),
        open(monitor.get(), &NetMonitor::openAlertsChanged);
    monitor->ingest(look(noon, {}), {}, *store); // the learning look: no open alert
    for (QSignalSpy* spy : {&live, &listening, &rateIn, &rateOut, &graph, &problem, &update, &source})
        EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(open.count(), 0);
    monitor->ingest(look(noon + 3, {flow("New", "203.0.113.1", 443)}), {}, *store);
    EXPECT_EQ(live.count(), 2);
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(monitor->openAlerts(), 1);
    monitor->ingest(look(noon + 6, {flow("New", "203.0.113.1", 443)}), {}, *store);
    EXPECT_EQ(open.count(), 1);
    monitor->setOpenAlerts(1); // a decision assigns it whatever the value
    EXPECT_EQ(open.count(), 2);
}

TEST_F(Polling, EachProcessIsIdentifiedOncePerLookOnTheLookThread)
{
    std::atomic<int> calls{0};
    std::atomic<bool> offMain{true};
    QThread* main = QThread::currentThread();
    monitor->identify = [&](qint32, const QString& name, const QString&) {
        ++calls;
        offMain = offMain && QThread::currentThread() != main;
        return app(name);
    };
    FlowSample listen = listener("Srv", "*", 80);
    monitor->snapshotProvider = [&] {
        return look(noon, {flow("App", "203.0.113.1", 443), flow("App", "203.0.113.2", 443), listen});
    };
    monitor->poll();
    ASSERT_TRUE(settle(*monitor));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(offMain);
    // Called directly without identities, the ingest names the processes itself.
    calls = 0;
    monitor->ingest(look(noon + 3, {flow("App", "203.0.113.1", 443)}), {}, *store);
    EXPECT_EQ(calls, 1);
}

TEST_F(Polling, AReverseDNSAnswerFillsTheSharedMonitorsRowsAndTheStore)
{
    NetMonitor& shared = NetMonitor::shared();
    shared.identify = monitor->identify;
    shared.engine().notifier = {};
    shared.snapshotProvider = [this] {
        return look(noon, {flow("App", "23.7.7.7", 443), flow("Other", "23.7.7.7", 80)});
    };
    shared.poll();
    ASSERT_TRUE(settle(shared));
    ASSERT_TRUE(ReverseDNS::shared().waitForLookups(10000));
    // The first row may have found the name already; the answer fills the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->cachedHost("23.7.7.7").has_value(); }, 10000));
    EXPECT_EQ(shared.live().value(0).host, "edge.example.net");
    EXPECT_EQ(shared.live().value(1).host, "edge.example.net");
    EXPECT_EQ(store->cachedHost("23.7.7.7"), "edge.example.net");
    EXPECT_EQ(store->connections().value(0).host, "edge.example.net");
}

// An answer the store could not take (another program holds the write lock,
// a write fails) stays until a later write saves it, also across a wake: the
// address keeps its newest name and its history rows get it.
TEST_F(Polling, ANameTheStoreCouldNotTakeIsSavedByALaterWrite)
{
    const struct {
        const char* what;
        bool locked;
        QString address;
    } cases[] = {{"another program holds the write lock", true, "192.0.2.60"},
                 {"a write of the names fails", false, "192.0.2.61"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        monitor->ingest(look(noon, {flow("App", c.address, 443, 10, 10)}), {}, *store);
        ASSERT_EQ(monitor->lastProblem(), std::nullopt);
        SQLiteDB other(dir.filePath("Portmoor.sqlite"));
        if (c.locked)
            other.exec("BEGIN IMMEDIATE");
        else
            store->db().exec("CREATE TRIGGER full BEFORE INSERT ON hosts "
                             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        const ReverseDNS::Callback answer = ReverseDNS::shared().onResolved();
        answer(c.address, "first.example");
        NetMonitor::saveNames();
        answer(c.address, "second.example");
        NetMonitor::saveNames();
        monitor->resetSession();
        const auto named = [&] {
            return store->db().scalarInt("SELECT COUNT(*) FROM hosts WHERE ip = ?", {c.address});
        };
        EXPECT_EQ(named(), 0);
        if (c.locked)
            other.exec("ROLLBACK");
        else
            store->db().exec("DROP TRIGGER full");

        EXPECT_TRUE(QTest::qWaitFor([&] { return named() == 1; }, 10000));
        EXPECT_EQ(store->cachedHost(c.address), "second.example");
        EXPECT_EQ(count("SELECT COUNT(*) FROM connections WHERE host = ''"), 0);
    }
}

// The names' next try. Tries are fired by hand, as the single-shot timer
// fires, and the event loop never runs meanwhile: the timer never fires by
// itself.
QTimer* namesTimer()
{
    return QCoreApplication::instance()->findChild<QTimer*>(QStringLiteral("pm.names"));
}

void tryNames()
{
    ASSERT_NE(namesTimer(), nullptr);
    namesTimer()->stop();
    ASSERT_TRUE(QMetaObject::invokeMethod(namesTimer(), "timeout"));
}

// While writes of the names keep failing, each try waits twice as long as
// the last, up to a minute, and no look tries meanwhile; without a store
// they wait for the next look. Once writes succeed, each takes at most
// namesWriteRows names, the rest follow 10 ms later, and the next answer is
// written a second after it comes again.
TEST_F(Polling, NameWritesBackOffWhileTheyFailAndGoOnInBoundedStepsOnceTheySucceed)
{
    enum class Failure { locked, trigger, fullDisk };
    const struct {
        const char* what;
        Failure failure;
    } cases[] = {{"another program holds the write lock", Failure::locked},
                 {"a trigger fails the hosts insert", Failure::trigger},
                 {"the disk is full", Failure::fullDisk}};
    const qsizetype step = NetMonitor::namesWriteRows;
    const auto named = [&] { return count("SELECT COUNT(*) FROM hosts"); };
    const ReverseDNS::Callback answer = ReverseDNS::shared().onResolved();
    int at = 0; // each case its own addresses
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(!namesTimer() || !namesTimer()->isActive());
        const QStringList seen = {QStringLiteral("192.0.2.%1").arg(++at), QStringLiteral("192.0.2.%1").arg(++at)};
        monitor->ingest(look(noon, {flow("App", seen[0], 443, 10, 10), flow("App", seen[1], 443, 10, 10)}), {}, *store);
        ASSERT_EQ(monitor->lastProblem(), std::nullopt);
        const qint64 before = named();

        SQLiteDB other(dir.filePath("Portmoor.sqlite"));
        if (c.failure == Failure::locked)
            other.exec("BEGIN IMMEDIATE");
        else if (c.failure == Failure::trigger)
            store->db().exec("CREATE TRIGGER full BEFORE INSERT ON hosts "
                             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        else
            store->db().exec(
                QStringLiteral("PRAGMA max_page_count = %1").arg(store->db().scalarInt("PRAGMA page_count")));
        // Two writes' worth without history rows, then the two addresses the look saw.
        for (qsizetype n = 0; n < 2 * step; ++n)
            answer(QStringLiteral("198.%1.%2.%3").arg(17 + at).arg(n / 256).arg(n % 256),
                   QStringLiteral("name-%1-with-some-length-to-fill-pages.example").arg(n));
        for (const QString& address : seen)
            answer(address, address + QStringLiteral(".example"));
        ASSERT_NE(namesTimer(), nullptr);
        EXPECT_TRUE(namesTimer()->isActive());
        EXPECT_EQ(namesTimer()->interval(), 1000);

        for (const int delay : {2000, 4000, 8000, 16000, 32000, 60000, 60000}) {
            tryNames();
            EXPECT_EQ(named(), before);
            EXPECT_TRUE(namesTimer()->isActive());
            EXPECT_EQ(namesTimer()->interval(), delay);
            if (delay == 4000) {
                // A look leaves the names to the next try.
                monitor->ingest(look(noon + 3, {flow("App", seen[0], 443, 20, 20)}), {}, *store);
                EXPECT_EQ(namesTimer()->interval(), 4000);
            }
        }

        if (c.failure == Failure::locked)
            other.exec("ROLLBACK");
        else if (c.failure == Failure::trigger)
            store->db().exec("DROP TRIGGER full");
        else
            store->db().exec("PRAGMA max_page_count = 1073741823");
        VellStore::setShared(nullptr);
        tryNames();
        EXPECT_FALSE(namesTimer()->isActive());
        VellStore::setShared(store);
        // The next look, which needs a store, writes the first of them before its own writes.
        monitor->ingest(look(noon + 6, {flow("App", seen[0], 443, 30, 30)}), {}, *store);
        EXPECT_EQ(named(), before + step);
        EXPECT_TRUE(namesTimer()->isActive());
        EXPECT_EQ(namesTimer()->interval(), 10);
        tryNames();
        EXPECT_EQ(named(), before + 2 * step);
        EXPECT_EQ(namesTimer()->interval(), 10);
        tryNames();
        EXPECT_EQ(named(), before + 2 * step + 2);
        EXPECT_FALSE(namesTimer()->isActive());
        EXPECT_EQ(store->cachedHost(seen[1]), seen[1] + ".example");
        EXPECT_EQ(count("SELECT COUNT(*) FROM connections WHERE host = ''"), 0);

        answer(QStringLiteral("192.0.2.%1").arg(++at), "later.example");
        EXPECT_EQ(namesTimer()->interval(), 1000);
        tryNames();
        EXPECT_FALSE(namesTimer()->isActive());
    }
}

// Answers for more addresses than are kept while writes fail: the oldest go
// first, an address answered again keeps its place and its newest name, and
// once writes succeed all the rest go in, a write's worth at a time.
TEST_F(Polling, NamesPastTheCapLoseTheOldestAndTheRestAllGoInOnceWritesSucceed)
{
    const auto address = [](int n) { return QStringLiteral("198.18.%1.%2").arg(n / 256).arg(n % 256); };
    const ReverseDNS::Callback answer = ReverseDNS::shared().onResolved();
    SQLiteDB other(dir.filePath("Portmoor.sqlite"));
    other.exec("BEGIN IMMEDIATE");
    const int answers = int(ReverseDNS::maxNames) + 3;
    for (int n = 0; n < answers; ++n)
        answer(address(n), QStringLiteral("name-%1.example").arg(n));
    answer(address(3), "newer.example");
    ASSERT_NE(namesTimer(), nullptr);
    tryNames();
    EXPECT_EQ(namesTimer()->interval(), 2000);
    other.exec("ROLLBACK");

    const auto named = [&] { return count("SELECT COUNT(*) FROM hosts"); };
    int tries = 0;
    for (qint64 last = 0; namesTimer()->isActive() && tries < answers; ++tries) {
        tryNames();
        EXPECT_LE(named() - last, NetMonitor::namesWriteRows);
        last = named();
    }
    EXPECT_EQ(tries, (ReverseDNS::maxNames + NetMonitor::namesWriteRows - 1) / NetMonitor::namesWriteRows);
    EXPECT_EQ(named(), ReverseDNS::maxNames);
    EXPECT_EQ(count("SELECT COUNT(*) FROM hosts WHERE ip IN ('198.18.0.0', '198.18.0.1', '198.18.0.2')"), 0);
    EXPECT_EQ(store->cachedHost(address(3)), "newer.example");
    EXPECT_EQ(store->cachedHost(address(answers - 1)), QStringLiteral("name-%1.example").arg(answers - 1));
}

// An address a program reached on many ports: its history rows are named a
// write's worth at a time.
TEST_F(Polling, AnAddressWithManyHistoryRowsIsNamedOverSeveralWrites)
{
    QList<FlowSample> flows;
    for (int port = 1; port <= 2 * NetMonitor::namesWriteRows + 10; ++port)
        flows.append(flow("Scanner", "192.0.2.80", port));
    monitor->ingest(look(noon, flows), {}, *store);
    ASSERT_EQ(monitor->lastProblem(), std::nullopt);
    const auto unnamed = [&] { return count("SELECT COUNT(*) FROM connections WHERE host = ''"); };
    ASSERT_EQ(unnamed(), flows.size());

    ReverseDNS::shared().onResolved()("192.0.2.80", "scanned.example");
    ASSERT_NE(namesTimer(), nullptr);
    int tries = 0;
    for (qint64 last = unnamed(); namesTimer()->isActive() && tries < 100; ++tries) {
        tryNames();
        EXPECT_LE(last - unnamed(), NetMonitor::namesWriteRows);
        last = unnamed();
    }
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(unnamed(), 0);
    EXPECT_EQ(store->cachedHost("192.0.2.80"), "scanned.example");
}

TEST_F(Polling, ApplyNameLeavesKnownHostsAndTheOrderAlone)
{
    ReverseDNS::shared().preload("192.0.2.1", "known.example");
    monitor->ingest(look(noon, {flow("A", "192.0.2.7", 1), flow("B", "192.0.2.1", 1), flow("C", "192.0.2.7", 2)}), {},
                    *store);
    QSignalSpy live(monitor.get(), &NetMonitor::liveChanged);
    monitor->applyName("192.0.2.7", "seven.example");
    monitor->applyName("192.0.2.1", "other.example");
    QStringList rows;
    for (const auto& r : monitor->live())
        rows << r.app.name + "=" + r.host;
    EXPECT_EQ(rows, (QStringList{"C=seven.example", "B=known.example", "A=seven.example"}));
    EXPECT_EQ(live.count(), 2); // one change per row filled
}

TEST_F(Polling, ShowAsRunningOnlyWhileDrawingPictures)
{
    monitor->showAsRunningForPictures();
    EXPECT_FALSE(monitor->running());
    VellRender::setSnapshotMode(true);
    monitor->showAsRunningForPictures();
    VellRender::setSnapshotMode(false);
    EXPECT_TRUE(monitor->running());
    EXPECT_EQ(monitor->pollInterval(), std::nullopt);
}

TEST_F(Polling, AResetKeepsThePublishedStateButStartsANewSession)
{
    monitor->ingest(look(noon, {flow("App", "203.0.113.1", 443, 10, 10)}), {}, *store);
    monitor->ingest(look(noon + 3, {flow("App", "203.0.113.1", 443, 20, 20)}), {}, *store);
    EXPECT_FALSE(monitor->engine().known().isEmpty());
    monitor->resetSession();
    EXPECT_TRUE(monitor->engine().known().isEmpty());
    EXPECT_EQ(monitor->live().size(), 1);
    EXPECT_EQ(monitor->rateIn(), 10 / 3.0);
    const IngestReport next = monitor->ingest(look(noon + 6, {flow("App", "203.0.113.1", 443, 90, 90)}), {}, *store);
    EXPECT_EQ(next.bytesIn, 0);
    EXPECT_EQ(monitor->rateIn(), 0);
}

} // namespace
