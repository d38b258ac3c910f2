// Apps and History follow every look of the monitor, also the looks that
// only add bytes (which the store announces no change for): after each, what
// they show is the store's fresh answer.
#include "MonitoringFixture.h"

#include "Kit/Refresh.h"
#include "Look/ChromeSegments.h"
#include "Screens/AppsFilter.h"
#include "Screens/AppsView.h"
#include "Screens/HistoryPlan.h"
#include "Screens/HistoryTable.h"
#include "Screens/HistoryView.h"
#include "Screens/RowTable.h"
#include "Screens/TopAppsList.h"
#include "Screens/TrafficChart.h"
#include "Shared/WallClock.h"
#include "Store/Fmt.h"
#include "WindowedList.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

class FollowingLooksTest : public MonitoringTest {
protected:
    // 120 apps, each with two destinations, whose running byte totals grow
    // by `step` at every look.
    QList<FlowSample> flows(qint64 step) const
    {
        QList<FlowSample> out;
        for (int i = 0; i < 240; ++i)
            out.append(flow(QStringLiteral("App%1").arg(i / 2, 3, 10, QChar(u'0')),
                            QStringLiteral("20.0.%1.%2").arg(i / 200).arg(i % 200 + 1), 443, NetProto::tcp,
                            step * (1 + i % 7), step * (1 + i % 3)));
        return out;
    }
    // Looks at the clock's time; the clock moves on by `seconds` first.
    void lookLater(double seconds, qint64 step)
    {
        WallClock::advance(seconds);
        look(WallClock::now(), flows(step));
    }
    // The refresh, the answers it asked for and those it asks again when
    // looks came while it read.
    static void settle(HistoryView& v)
    {
        for (RefreshScheduler::flushAll(); v.isReading(); RefreshScheduler::flushAll())
            ASSERT_TRUE(QTest::qWaitFor([&] { return !v.isReading(); }, 30000));
        QCoreApplication::processEvents();
    }
    static QScrollBar* historyBar(HistoryView& v)
    {
        for (QScrollArea* area : v.findChildren<QScrollArea*>()) {
            if (area->isAncestorOf(v.table()))
                return area->verticalScrollBar();
        }
        return nullptr;
    }
};

} // namespace

TEST_F(FollowingLooksTest, AppsRowsInViewAreTheStoresAfterEveryLook)
{
    look(now - 400, flows(1));
    AppsView view(model, monitor, *store);
    view.resize(1300, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();
    QScrollBar* bar = WindowedList::bar(*view.table());
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();

    const qint64 revision = store->revision();
    for (int n = 2; n <= 5; ++n) {
        SCOPED_TRACE(n);
        lookLater(90, n * 1000);
        RefreshScheduler::flushAll();
        QCoreApplication::processEvents();
        const QList<AppRecord> answer = AppsFilter::apply(store->apps(), view.filter(), view.search());
        QStringList keys;
        for (const AppRecord& app : answer)
            keys << app.key;
        QStringList listed;
        for (const AppRecord& app : view.listed())
            listed << app.key;
        ASSERT_EQ(listed, keys);
        ASSERT_EQ(view.segments()->labels().first(), "All 120");
        const auto key = [](const AppsRow* row) { return row->app().key; };
        const QStringList inView = WindowedList::keysInView(*view.table(), view.rows(), key);
        ASSERT_EQ(inView, WindowedList::expectedInView(*view.table(), keys, view.rows().first()->height()));
        ASSERT_GT(inView.size(), 5);
        for (const AppsRow* row : view.rows()) {
            if (!inView.contains(row->app().key))
                continue;
            const AppRecord app = *store->app(row->app().key);
            EXPECT_EQ(row->texts()[4], Fmt::ago(app.lastSeen, WallClock::now()));
            EXPECT_EQ(row->texts()[5], AppsFilter::totals(app));
        }
    }
    // Only bytes moved: the store announced nothing, the looks were enough.
    EXPECT_EQ(store->revision(), revision);
    // The last sighting reads from the clock: the last look was just now, an
    // app left out of looks shows its age.
    look(WallClock::now(), flows(6).mid(0, 20));
    WallClock::advance(150);
    look(WallClock::now(), flows(7).mid(0, 2));
    RefreshScheduler::flushAll();
    bar->setValue(0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.row("com.example.app000"));
    EXPECT_EQ(view.row("com.example.app000")->texts()[4], "just now");
    ASSERT_TRUE(view.row("com.example.app001"));
    EXPECT_EQ(view.row("com.example.app001")->texts()[4], "2 min ago");
}

// Today and everything, with and without a search, scrolled to the middle of
// the table: after every look the rows, chart and top apps are the store's.
TEST_F(FollowingLooksTest, HistoryShowsTheStoresAnswerAfterEveryLook)
{
    // Yesterday's history, and three looks today.
    WallClock::advance(-86400);
    for (int n = 1; n <= 3; ++n)
        lookLater(600, n);
    WallClock::advance(86400 - 1800);
    for (int n = 4; n <= 6; ++n)
        lookLater(60, n);
    HistoryView view(model, monitor, store);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1400, 900);
    view.show();
    const auto check = [&](const std::string& step) {
        const HistoryPlan::Period period = HistoryPlan::period(view.range(), WallClock::now());
        const double t = WallClock::now();
        ASSERT_EQ(view.rows(),
                  store->connections(view.search(), period.start, std::nullopt, std::nullopt, HistoryPlan::queryLimit))
            << step;
        const double chartStart = HistoryPlan::chartStart(period, store->firstTrafficMinute(t), t);
        ASSERT_EQ(view.chart()->points(), store->traffic(chartStart, t, period.bucketMinutes)) << step;
        ASSERT_EQ(view.chart()->axisStart(),
                  std::floor(chartStart / (period.bucketMinutes * 60.0)) * (period.bucketMinutes * 60.0))
            << step;
        ASSERT_EQ(view.topApps()->apps(), store->topApps(period.from(), t, 8)) << step;
        const int shown = std::min<int>(int(view.rows().size()), HistoryPlan::tableRows);
        ASSERT_EQ(view.table()->rowCount(), shown) << step;
        for (int i = 0; i < shown; ++i) {
            ASSERT_EQ(view.table()->record(i), view.rows()[i]) << step << " row " << i;
            if (const HistoryCells* cells = view.table()->cells(i)) {
                ASSERT_EQ(cells->record(), view.rows()[i]) << step << " row " << i;
            }
        }
    };
    const struct {
        int range;
        QString search;
    } cases[] = {{1, {}}, {0, {}}, {0, "app01"}, {1, "20.0.1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range << " '" << c.search.toStdString() << "'");
        view.setRange(c.range);
        view.setSearch(c.search);
        settle(view);
        ASSERT_TRUE(view.isFollowing());
        QScrollBar* bar = historyBar(view);
        ASSERT_TRUE(bar);
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        check("first answer");
        for (int n = 0; n < 3; ++n) {
            lookLater(20, 100 + n);
            settle(view);
            check("look " + std::to_string(n));
        }
    }
}
