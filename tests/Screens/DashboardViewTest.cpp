#include "MonitoringFixture.h"

#include "Kit/ChromeButton.h"
#include "Kit/Refresh.h"
#include "Look/GlowGraph.h"
#include "Look/PanelTitle.h"
#include "Look/RingGauge.h"
#include "Look/StatTile.h"
#include "Platform/Settings.h"
#include "Screens/DashboardView.h"

#include <QLabel>
#include <QTest>
#include <sqlite3.h>

namespace {

QStringList tileTexts(const DashboardView& view)
{
    QStringList out;
    for (const StatTile* tile : view.tiles())
        out << tile->value() + " / " + tile->note();
    return out;
}

} // namespace

TEST_F(MonitoringTest, DashboardFiguresFromTheScenario)
{
    scenario();
    DashboardView view(model, monitor, *store);
    EXPECT_EQ(tileTexts(view), QStringList({"11 / 9 to the internet", "10 / 10 seen since install",
                                            "5 / Review them on the Alerts screen", "3 / apps accepting connections"}));
    EXPECT_TRUE(view.alertsTileTinted());
    EXPECT_EQ(view.gauge()->label(), "7/9");
    EXPECT_NEAR(view.gauge()->value(), 7.0 / 9, 1e-9);
    ASSERT_EQ(view.securityLines().size(), 6);
    EXPECT_EQ(view.securityLines()[2]->title(), "FileVault disk encryption"); // an uncounted item skipped
    EXPECT_TRUE(view.securityWaiting()->isHidden());
    ASSERT_EQ(view.busyRows().size(), 6);
    EXPECT_EQ(view.busyRows().first()->app().name, "Safari");
    EXPECT_EQ(view.alertRows().size(), 5);
    EXPECT_TRUE(view.busyEmpty()->isHidden());
    EXPECT_TRUE(view.alertsEmpty()->isHidden());
    EXPECT_EQ(view.graph()->points().size(), 40);

    // Answering every alert: the tile loses its tint and says nothing waits.
    for (const VellAlert& alert : store->alerts(100, true))
        model.dismiss(alert);
    RefreshScheduler::flushAll();
    EXPECT_FALSE(view.alertsTileTinted());
    EXPECT_EQ(view.tiles()[2]->value(), "0");
    EXPECT_EQ(view.tiles()[2]->note(), "Nothing waiting");

    view.securityButton()->click();
    EXPECT_EQ(model.screen(), Screen::security);
}

TEST_F(MonitoringTest, DashboardBeforeAnything)
{
    DashboardView view(model, monitor, *store);
    EXPECT_EQ(tileTexts(view), QStringList({"0 / 0 to the internet", "0 / 0 seen since install", "0 / Nothing waiting",
                                            "0 / apps accepting connections"}));
    EXPECT_EQ(view.gauge()->label(), "–");
    EXPECT_EQ(view.gauge()->value(), 0);
    EXPECT_TRUE(view.securityLines().isEmpty());
    EXPECT_EQ(view.securityWaiting()->text(), "Not checked yet");
    EXPECT_FALSE(view.securityButton()->isHidden());
    EXPECT_FALSE(view.busyEmpty()->isHidden());
    EXPECT_EQ(view.busyEmpty()->text(), "No traffic recorded in the last hour yet.");
    EXPECT_EQ(view.alertsEmpty()->text(), "No alerts yet.");
    EXPECT_EQ(view.trafficTitle()->trailing(), "Paused");
}

TEST_F(MonitoringTest, DashboardTrafficLineFollowsMonitoringAndTheInterval)
{
    DashboardView view(model, monitor, *store);
    monitor.snapshotProvider = [] { return NetSnapshot(0); };
    monitor.start();
    RefreshScheduler::flushAll();
    EXPECT_EQ(view.trafficTitle()->trailing(), "Updates every 3 s");
    Settings::shared().setValue(VellPrefs::pollKey, 1.5);
    RefreshScheduler::flushAll();
    EXPECT_EQ(view.trafficTitle()->trailing(), "Updates every 1 s");
    Settings::shared().setValue(VellPrefs::pollKey, 30);
    RefreshScheduler::flushAll();
    EXPECT_EQ(view.trafficTitle()->trailing(), "Updates every 30 s");
    monitor.stop();
    RefreshScheduler::flushAll();
    EXPECT_EQ(view.trafficTitle()->trailing(), "Paused");
    Settings::shared().remove(VellPrefs::pollKey);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !monitor.busy(); }, 30000));
}

// The statements a stretch of work runs on a connection, with the steps
// they took in SQLite's machine (some for every row read).
class StatementLog {
public:
    explicit StatementLog(sqlite3* db) : db_(db)
    {
        sqlite3_trace_v2(
            db_, SQLITE_TRACE_PROFILE,
            [](unsigned, void* context, void* statement, void*) {
                auto* self = static_cast<StatementLog*>(context);
                auto* s = static_cast<sqlite3_stmt*>(statement);
                self->texts.append(QString::fromUtf8(sqlite3_sql(s)));
                self->steps += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
                return 0;
            },
            this);
    }
    ~StatementLog() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    void clear()
    {
        texts.clear();
        steps = 0;
        // The counts are kept per prepared statement, which the store reuses.
        for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s))
            sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
    }
    QStringList texts;
    qint64 steps = 0;

private:
    sqlite3* db_;
};

static QList<BusyApp> busiestShown(const DashboardView& view)
{
    QList<BusyApp> out;
    for (const BusyAppRow* row : view.busyRows())
        out << row->app();
    return out;
}

// After every look the busiest apps are the store's answer for the last
// hour, yet a refresh reads each store figure once and never the hour's
// history rows again: its work stays far below the rows the hour holds.
TEST_F(MonitoringTest, DashboardBusiestAppsFollowTheStoreWithoutRereadingTheHour)
{
    scenario();
    const auto clock = TestSupport::Scoped::clock(now);
    // A busy hour: 3,000 short connections of one app.
    store->db().transaction([&] {
        for (int i = 0; i < 3000; ++i)
            store->recordConnection(identity("curl").key, NetProto::tcp,
                                    {QString("198.51.%1.%2").arg(i / 250).arg(i % 250), 443}, std::nullopt, {}, {},
                                    now - 3000 + i, 20, 5);
    });
    DashboardView view(model, monitor, *store);
    EXPECT_EQ(busiestShown(view), store->topApps(now - 3600, now, 6));
    const QList<BusyApp> before = busiestShown(view);

    StatementLog log(store->db().handle());
    // Looks that move bytes: Zoom overtakes Safari, then a new destination.
    const QList<QList<FlowSample>> looks{
        {flow("Zoom", "170.114.10.85", 8801, NetProto::udp, 900000000, 5000)},
        {flow("Zoom", "170.114.10.85", 8801, NetProto::udp, 950000000, 9000),
         flow("Slack", "3.120.4.99", 443, NetProto::tcp, 4000, 4000)},
        {}, // nothing moved
    };
    for (const QList<FlowSample>& flows : looks) {
        WallClock::advance(3);
        look(WallClock::now(), flows);
        log.clear();
        RefreshScheduler::flushAll();
        const QStringList reads = log.texts;
        EXPECT_EQ(QSet<QString>(reads.begin(), reads.end()).size(), reads.size()) << reads.join("\n").toStdString();
        EXPECT_LT(log.steps, 1000) << reads.join("\n").toStdString();
        const double t = WallClock::now();
        EXPECT_EQ(busiestShown(view), store->topApps(t - 3600, t, 6));
    }
    EXPECT_NE(busiestShown(view), before);
    EXPECT_EQ(busiestShown(view).first().name, "Zoom");

    // The hour moves on: the busy minutes and the scenario pass out of it
    // (each row read once as it leaves), the last looks stay.
    WallClock::advance(3600 - 6);
    look(WallClock::now(), {});
    RefreshScheduler::flushAll();
    const double t = WallClock::now();
    EXPECT_EQ(busiestShown(view), store->topApps(t - 3600, t, 6));
    QStringList names;
    for (const BusyApp& app : busiestShown(view))
        names << app.name;
    EXPECT_EQ(names, QStringList({"Zoom", "Slack"}));
}
