// What a connection moves after the last look that saw it open, and across
// a change of its owner, fed to the monitor as the socket table hands it on.
#include "MonitorFixture.h"

#include <algorithm>

namespace {

class ClosingBytes : public MonitorTest {
protected:
    // A connection of the socket table: its socket's cookie tells it apart.
    static FlowSample socketFlow(const QString& process, quint64 socket, qint64 in, qint64 out, qint32 pid = 0,
                                 const QString& remote = QStringLiteral("198.18.0.7"))
    {
        FlowSample f = flow(process, remote, 443, in, out);
        if (pid != 0)
            f.pid = pid;
        f.socket = socket;
        return f;
    }
    static NetSnapshot kernelLook(double time, const QList<FlowSample>& flows, const QList<FlowSample>& closed = {})
    {
        NetSnapshot s = look(time, flows, {}, QStringLiteral("kernel"));
        s.closed = closed;
        return s;
    }

    // A new monitor over an emptied history, past its first look.
    void startAfresh()
    {
        store->db().exec("DELETE FROM traffic");
        store->db().exec("DELETE FROM connections");
        store->db().exec("DELETE FROM apps");
        monitor = makeMonitor();
        poll(kernelLook(noon, {}));
    }

    Totals historyOf(const QString& name)
    {
        return historyTotals([&](const ConnRecord& r) { return r.appKey == app(name).key; });
    }
};

TEST_F(ClosingBytes, AClosedConnectionCountsWhatItMovedSinceItsLastLookOnceAndIsNotLive)
{
    takeBaseline();
    poll(kernelLook(noon, {socketFlow("fetch", 11, 100, 50), socketFlow("chat", 12, 10, 10)}));

    // Its owner let it go; the kernel still sends what was left.
    const IngestReport closing = poll(kernelLook(noon + 3, {socketFlow("chat", 12, 10, 10)},
                                                 {socketFlow("fetch", 11, 400, 900)}));
    EXPECT_EQ(closing.bytesIn, 300);
    EXPECT_EQ(closing.bytesOut, 850);
    EXPECT_EQ(closing.flows, 1);
    EXPECT_EQ(monitor->rateIn(), 100);
    EXPECT_EQ(monitor->graph().last(), (RatePoint{noon + 3, 100, 850 / 3.0}));
    ASSERT_EQ(monitor->live().size(), 1);
    EXPECT_EQ(monitor->live()[0].app.name, "chat");

    // Destroyed: its last counters; then it is gone, and a stale report of
    // it counts nothing.
    EXPECT_EQ(poll(kernelLook(noon + 6, {}, {socketFlow("fetch", 11, 450, 1000)})).bytesOut, 100);
    poll(kernelLook(noon + 9, {}));
    EXPECT_EQ(poll(kernelLook(noon + 12, {}, {socketFlow("fetch", 11, 999, 9999)})).bytesIn, 0);

    // One history row, the app and the day: every byte once.
    EXPECT_EQ(historyOf("fetch"), (Totals{450, 1000}));
    EXPECT_EQ(store->connections({}, {}, {}, app("fetch").key, 100).size(), 1);
    EXPECT_EQ(appTotals("fetch"), (Totals{450, 1000}));
    EXPECT_EQ(trafficTotals(), (Totals{450 + 10, 1000 + 10}));
    EXPECT_TRUE(monitor->live().isEmpty());
}

TEST_F(ClosingBytes, OnlyAConnectionCountedBeforeHasClosingBytes)
{
    takeBaseline();
    // Never seen in this session (its look came before the session began):
    // its whole life is not counted as if it were new.
    const IngestReport unseen = poll(kernelLook(noon, {}, {socketFlow("fetch", 11, 400, 900)}));
    EXPECT_EQ(unseen.bytesIn + unseen.bytesOut, 0);

    // A loopback connection stays out of every figure when it closes too.
    poll(kernelLook(noon + 3, {socketFlow("local", 13, 5, 5, 0, QStringLiteral("127.0.0.1"))}));
    const IngestReport loopback = poll(kernelLook(noon + 6, {},
                                                  {socketFlow("local", 13, 500, 500, 0, QStringLiteral("127.0.0.1"))}));
    EXPECT_EQ(loopback.bytesIn + loopback.bytesOut, 0);
    EXPECT_EQ(appTotals("local"), (Totals{-1, -1}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM traffic"), 0);
}

// The look listed it with its owner, and the kernel destroyed it before the
// look took its notices.
TEST_F(ClosingBytes, AConnectionThatClosedWhileTheLookReadItCountsItsWholeLifeUnderItsOwner)
{
    takeBaseline();
    FlowSample gone = socketFlow("fetch", 11, 900, 90);
    gone.firstLook = true;
    const IngestReport report = poll(kernelLook(noon, {}, {gone}));
    EXPECT_EQ(report.bytesIn, 900);
    EXPECT_EQ(report.bytesOut, 90);
    EXPECT_TRUE(monitor->live().isEmpty());
    EXPECT_EQ(historyOf("fetch"), (Totals{900, 90}));
    EXPECT_EQ(appTotals("fetch"), (Totals{900, 90}));
    EXPECT_EQ(storedAlerts(AlertKind::newApp).size(), 1);
    EXPECT_EQ(notified.size(), 1);

    // Handed on again (it never is), it is a closed connection already counted.
    EXPECT_EQ(poll(kernelLook(noon + 3, {}, {gone})).bytesIn, 0);
    EXPECT_EQ(trafficTotals(), (Totals{900, 90}));
}

TEST_F(ClosingBytes, AClosedConnectionFinishesFromTheLastLookThatCountedBytes)
{
    const struct {
        const char* what;
        bool listedWithoutCounts; // the look without counts listed it
    } cases[] = {{"missed by the look without counts", false}, {"listed by the look without counts", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        poll(kernelLook(noon + 3, {socketFlow("fetch", 11, 200, 20)}));
        const FlowSample listed = flow("fetch", QStringLiteral("198.18.0.7"), 443);
        poll(look(noon + 6, c.listedWithoutCounts ? QList<FlowSample>{listed} : QList<FlowSample>{}, {},
                  QStringLiteral("lsof")));
        const IngestReport closed = poll(kernelLook(noon + 9, {}, {socketFlow("fetch", 11, 450, 45)}));
        EXPECT_EQ(closed.bytesIn, 250);
        EXPECT_EQ(closed.bytesOut, 25);
        EXPECT_EQ(historyOf("fetch"), (Totals{450, 45}));
        EXPECT_EQ(appTotals("fetch"), (Totals{450, 45}));
    }
}

// A cap leaves a look's last flows out; one of them is counted from what it
// last had when it comes back or closes, never again from nothing.
TEST_F(ClosingBytes, AFlowACapLeftOutIsCountedFromItsLastCountersWhenItComesBackOrCloses)
{
    // Loopback flows ahead of it fill the monitor's own cap without a row.
    QList<FlowSample> filler;
    for (int i = 0; i < NetMonitor::maxFlows; ++i) {
        FlowSample f = socketFlow("local", quint64(100000 + i), 0, 0, 0, QStringLiteral("127.0.0.1"));
        f.local.port = 1000 + i;
        filler.append(f);
    }
    const struct {
        const char* what;
        bool bySource; // the socket table's cap rather than the monitor's
        bool closes;   // rather than comes back
    } cases[] = {
        {"the monitor's cap, comes back", false, false},
        {"the monitor's cap, closes", false, true},
        {"the socket table's cap, comes back", true, false},
        {"the socket table's cap, closes", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        const FlowSample early = socketFlow("fetch", 31, 1000, 100);
        EXPECT_EQ(poll(kernelLook(noon + 3, {early})).bytesIn, 1000);

        NetSnapshot capped = kernelLook(noon + 6, c.bySource ? QList<FlowSample>{} : filler + QList{early});
        if (c.bySource)
            capped.leftOutSockets = {31};
        EXPECT_EQ(poll(capped).bytesIn, 0);
        // Left out twice running.
        capped.time = noon + 9;
        EXPECT_EQ(poll(capped).bytesIn, 0);

        const FlowSample later = socketFlow("fetch", 31, 3500, 350);
        const IngestReport back = poll(c.closes ? kernelLook(noon + 12, {}, {later}) : kernelLook(noon + 12, {later}));
        EXPECT_EQ(back.bytesIn, 2500);
        EXPECT_EQ(back.bytesOut, 250);
        EXPECT_EQ(historyOf("fetch"), (Totals{3500, 350}));
        EXPECT_EQ(appTotals("fetch"), (Totals{3500, 350}));
    }
}

// A look whose save failed was handed closed connections that no later look
// hands on again, and met flows no saved look counted: the next look that
// saves counts each of them once, under the app the failed look found.
TEST_F(ClosingBytes, WhatALookThatWasNotSavedTookInTheNextSavedLookCountsOnce)
{
    enum class Failure { locked, rolledBack, twice };
    const struct {
        const char* what;
        Failure failure;
    } cases[] = {{"another program holds the write lock", Failure::locked},
                 {"the save fails at its end (a full disk)", Failure::rolledBack},
                 {"two looks in a row are not saved", Failure::twice}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        store->db().exec("DELETE FROM alerts");
        notified.clear();
        poll(kernelLook(noon + 3, {socketFlow("fetch", 11, 300, 30), socketFlow("sync", 13, 100, 10)}));

        FlowSample oneShot = socketFlow("oneshot", 12, 900, 90);
        oneShot.firstLook = true; // met and closed while that look read the table
        const NetSnapshot unsaved = kernelLook(noon + 6,
                                               {socketFlow("sync", 13, 150, 15), socketFlow("late", 14, 50, 5)},
                                               {socketFlow("fetch", 11, 700, 70), oneShot});
        SQLiteDB other(dir.filePath("Portmoor.sqlite"));
        if (c.failure == Failure::locked)
            other.exec("BEGIN IMMEDIATE");
        else
            store->db().exec("CREATE TRIGGER fail BEFORE INSERT ON traffic BEGIN SELECT RAISE(ABORT, 'full'); END");
        poll(unsaved);
        if (c.failure == Failure::twice)
            poll(kernelLook(noon + 9, {socketFlow("sync", 13, 170, 17), socketFlow("late", 14, 60, 6)}));
        if (c.failure == Failure::locked) {
            EXPECT_EQ(monitor->lastProblem(),
                      "Could not save history: The database reported a problem: database is locked");
            other.exec("ROLLBACK");
        } else {
            store->db().exec("DROP TRIGGER fail");
        }
        // What the window shows of the look that was not saved.
        EXPECT_EQ(monitor->live().size(), 2);
        EXPECT_GT(monitor->rateIn(), 0);

        // Met by the look that was not saved, closed before the next.
        poll(kernelLook(noon + 12, {socketFlow("sync", 13, 200, 20)}, {socketFlow("late", 14, 80, 8)}));
        EXPECT_EQ(monitor->lastProblem(), std::nullopt);
        for (const auto& [name, totals] : {std::pair{"fetch", Totals{700, 70}}, std::pair{"oneshot", Totals{900, 90}},
                                           std::pair{"sync", Totals{200, 20}}, std::pair{"late", Totals{80, 8}}}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(historyOf(name), totals);
            EXPECT_EQ(appTotals(name), totals);
        }
        EXPECT_EQ(trafficTotals(), (Totals{1880, 188}));
        const auto alerts = storedAlerts(AlertKind::newApp);
        EXPECT_EQ(std::count_if(alerts.cbegin(), alerts.cend(),
                                [&](const VellAlert& a) { return a.appKey == app("oneshot").key; }),
                  1);
        EXPECT_EQ(std::count_if(notified.cbegin(), notified.cend(),
                                [&](const VellAlert& a) { return a.appKey == app("oneshot").key; }),
                  1);

        // Owed once only.
        EXPECT_EQ(poll(kernelLook(noon + 15, {socketFlow("sync", 13, 200, 20)})).bytesIn, 0);
        EXPECT_EQ(trafficTotals(), (Totals{1880, 188}));
    }
}

// A save that stops on a flow (a damaged index, a full disk) rolls the look
// back part-way: the window still shows all of it, and the next look that
// saves counts what it took in once, with one alert for each new app.
TEST_F(ClosingBytes, ALookWhoseSaveStopsPartWayIsShownWholeAndTheNextSavedLookCountsItOnce)
{
    startAfresh();
    poll(kernelLook(noon + 3, {socketFlow("fetch", 11, 300, 30)}));
    notified.clear();

    FlowSample oneShot = socketFlow("oneshot", 12, 900, 90);
    oneShot.firstLook = true;
    // The second history row of the look fails, after its app was met.
    store->db().exec("CREATE TRIGGER fail BEFORE INSERT ON connections WHEN NEW.app_key = 'com.example.mail' "
                     "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    poll(kernelLook(
        noon + 6, {socketFlow("fetch", 11, 500, 50), socketFlow("mail", 21, 200, 20), socketFlow("chat", 22, 100, 10)},
        {oneShot}));
    store->db().exec("DROP TRIGGER fail");
    EXPECT_EQ(monitor->lastProblem(), "Could not save history: The database reported a problem: disk I/O error");
    QStringList onShow;
    for (const LiveConnection& row : monitor->live())
        onShow << row.app.name;
    onShow.sort();
    EXPECT_EQ(onShow, (QStringList{"chat", "fetch", "mail"}));
    EXPECT_DOUBLE_EQ(monitor->rateIn(), (200 + 200 + 100 + 900) / 3.0);
    EXPECT_DOUBLE_EQ(monitor->rateOut(), (20 + 20 + 10 + 90) / 3.0);

    poll(kernelLook(noon + 9, {socketFlow("fetch", 11, 600, 60), socketFlow("mail", 21, 250, 25),
                               socketFlow("chat", 22, 150, 15)}));
    EXPECT_EQ(monitor->lastProblem(), std::nullopt);
    for (const auto& [name, totals] : {std::pair{"fetch", Totals{600, 60}}, std::pair{"mail", Totals{250, 25}},
                                       std::pair{"chat", Totals{150, 15}}, std::pair{"oneshot", Totals{900, 90}}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(historyOf(name), totals);
        EXPECT_EQ(appTotals(name), totals);
        const auto alerts = storedAlerts(AlertKind::newApp);
        EXPECT_EQ(std::count_if(alerts.cbegin(), alerts.cend(),
                                [&](const VellAlert& a) { return a.appKey == app(name).key; }),
                  1);
    }
    EXPECT_EQ(trafficTotals(), (Totals{1900, 190}));
    QStringList told;
    for (const VellAlert& alert : std::as_const(notified))
        told << alert.appName;
    told.sort();
    EXPECT_EQ(told, (QStringList{"chat", "mail", "oneshot"}));

    // Owed once only.
    EXPECT_EQ(poll(kernelLook(noon + 12, {socketFlow("fetch", 11, 600, 60), socketFlow("mail", 21, 250, 25),
                                          socketFlow("chat", 22, 150, 15)}))
                  .bytesIn,
              0);
    EXPECT_EQ(trafficTotals(), (Totals{1900, 190}));
}

TEST_F(ClosingBytes, ASocketKeepsWhatWasCountedWhenItsOwnerChanges)
{
    struct Case {
        const char* what;
        qint32 pid;
        const char* process;
    } cases[] = {
        {"handed to a child whose parent exits", 4001, "parent"},
        {"a program that execs another", 4000, "other"},
        {"a process that renames itself", 4000, "renamed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        poll(kernelLook(noon + 3, {socketFlow("parent", 21, 1000, 2000, 4000)}));

        const FlowSample moved = socketFlow(c.process, 21, 1500, 2600, c.pid);
        const IngestReport after = poll(kernelLook(noon + 6, {moved}));
        EXPECT_EQ(after.bytesIn, 500);
        EXPECT_EQ(after.bytesOut, 600);
        // The live row and the later bytes are the new owner's.
        ASSERT_EQ(monitor->live().size(), 1);
        EXPECT_EQ(monitor->live()[0].app.name, c.process);
        EXPECT_EQ(monitor->live()[0].rateOut, 200);

        // It closes under its new owner.
        poll(kernelLook(noon + 9, {}, {socketFlow(c.process, 21, 1700, 2600, c.pid)}));
        EXPECT_EQ(trafficTotals(), (Totals{1700, 2600}));
        EXPECT_EQ(historyTotals(), (Totals{1700, 2600}));
        if (QString::fromUtf8(c.process) != u"parent") {
            EXPECT_EQ(historyOf(c.process), (Totals{700, 600}));
        }
    }

    // A source that names no socket gives no such tie: a new key is a new
    // flow, counted in full.
    monitor = makeMonitor();
    poll(look(noon + 20, {}));
    poll(look(noon + 23, {flow("parent", "203.0.113.9", 443, 1000, 0)}));
    FlowSample renamed = flow("renamed", "203.0.113.9", 443, 1500, 0);
    renamed.pid = flow("parent", "203.0.113.9", 443).pid;
    EXPECT_EQ(poll(look(noon + 26, {renamed})).bytesIn, 1500);
}

} // namespace
