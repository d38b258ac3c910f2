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
    EXPECT_EQ(view.securityLines()[2]->title(), "FileVault disk encryption");  // an uncounted item skipped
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

TEST_F(MonitoringTest, DashboardReadsEachStoreFigureOncePerRefresh)
{
    scenario();
    DashboardView view(model, monitor, *store);
    QStringList statements;
    sqlite3_trace_v2(
        store->db().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            static_cast<QStringList*>(context)->append(
                QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
            return 0;
        },
        &statements);
    // One look publishes live, listening, rates, graph and more: one refresh.
    look(now + 3, {});
    const qsizetype beforeRefresh = statements.size();
    RefreshScheduler::flushAll();
    sqlite3_trace_v2(store->db().handle(), 0, nullptr, nullptr);
    // The open-alert count, the app count, the busiest apps and the latest
    // alerts: four reads, each once.
    const QStringList reads = statements.mid(beforeRefresh);
    EXPECT_EQ(reads.size(), 4) << reads.join("\n").toStdString();
    EXPECT_EQ(QSet<QString>(reads.begin(), reads.end()).size(), reads.size());
}
