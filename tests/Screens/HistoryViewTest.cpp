#include "ScreenFixture.h"

#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Kit/ChromeButton.h"
#include "Kit/SearchField.h"
#include "Look/ChromeSegments.h"
#include "Look/GlowGraph.h"
#include "Look/PanelTitle.h"
#include "Screens/HistoryPlan.h"
#include "Screens/HistoryTable.h"
#include "Screens/HistoryView.h"
#include "Screens/TopAppsList.h"
#include "Screens/TrafficChart.h"
#include "Store/ByteSums.h"
#include "Store/Exporter.h"
#include "Store/Fmt.h"
#include "Store/TimedRows.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <limits>

namespace {

class HistoryViewTest : public ScreenTest {
protected:
    std::unique_ptr<HistoryView> view()
    {
        auto v = std::make_unique<HistoryView>(model, store);
        v->setClock([] { return noon; });
        settle(*v);
        return v;
    }
    // Runs the pending refresh and waits for the answers it asked for, and
    // for those it asks again when changes came while it read.
    static void settle(HistoryView& v)
    {
        for (RefreshScheduler::flushAll(); v.isReading(); RefreshScheduler::flushAll())
            ASSERT_TRUE(QTest::qWaitFor([&] { return !v.isReading(); }, 30000));
    }
    static void show(HistoryView& v, int range, const QString& search = {})
    {
        v.setRange(range);
        v.setSearch(search);
        settle(v);
    }
    static QStringList apps(const HistoryView& v)
    {
        QStringList out;
        for (const BusyApp& a : v.topApps()->apps())
            out << a.name;
        return out;
    }
    // The ids of the rows the table shows.
    static QList<qint64> shownIds(const HistoryView& v)
    {
        QList<qint64> out;
        for (int i = 0; i < v.table()->rowCount(); ++i)
            out << v.table()->record(i).id;
        return out;
    }
};

} // namespace

TEST_F(HistoryViewTest, TodayOnAnEmptyStore)
{
    VellRender::setSnapshotMode(true);
    auto v = view();
    EXPECT_EQ(v->range(), 1);
    EXPECT_EQ(v->search(), "");
    EXPECT_EQ(v->trafficTitle()->trailing(), "per 15 minutes");
    EXPECT_TRUE(v->chart()->points().isEmpty());
    EXPECT_EQ(v->chart()->axisStart(), midnight);
    EXPECT_TRUE(v->topApps()->apps().isEmpty());
    EXPECT_EQ(v->table()->rowCount(), 0);
    EXPECT_FALSE(v->table()->emptyLabel()->isHidden());
    EXPECT_EQ(v->table()->emptyLabel()->text(), "No history matches.");
    EXPECT_TRUE(v->table()->noteLabel()->isHidden());
    EXPECT_EQ(v->incomingLegend()->text(), "Incoming " + Fmt::bytes(0));
    EXPECT_EQ(v->outgoingLegend()->text(), "Outgoing " + Fmt::bytes(0));
    EXPECT_EQ(v->searchField()->editor()->placeholderText(), "Search app, host, address, port or protocol");
    savePicture(v.get(), 1400, "history-today-empty.png");
}

TEST_F(HistoryViewTest, SevenDaysOfAFixture)
{
    historyFixture();
    VellRender::setSnapshotMode(true);
    auto v = view();
    show(*v, 7);
    const double start = midnight - 6 * 86400;
    EXPECT_EQ(v->trafficTitle()->trailing(), "per 3 hours");
    EXPECT_EQ(v->chart()->points(), store->traffic(start, noon, 180));
    // Buckets without traffic are gaps on the time axis, not squeezed out.
    const QList<TrafficPoint>& points = v->chart()->points();
    v->chart()->resize(900, v->chart()->height());
    const double bucket = v->chart()->barRect(start + 10800, 1).left() - v->chart()->barRect(start, 1).left();
    int gaps = 0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const double apart = v->chart()->barRect(points[i].time, 1).left() -
                             v->chart()->barRect(points[i - 1].time, 1).right();
        if (points[i].time - points[i - 1].time > 10800) {
            ++gaps;
            EXPECT_GT(apart, bucket);
        } else {
            EXPECT_LT(apart, bucket / 2);
        }
    }
    EXPECT_GE(gaps, 6);
    EXPECT_EQ(apps(*v), QStringList({"Music Player", "Example Browser", "Updater", "Mail", "fetcher"}));
    EXPECT_EQ(v->topApps()->apps(), store->topApps(start, noon, 8));

    // A row with a host name shows the address under it; one without does not.
    int named = 0, unnamed = 0;
    for (int i = 0; i < v->table()->rowCount(); ++i) {
        const HistoryCells* c = v->table()->cells(i);
        EXPECT_EQ(c->showsAddress(), !c->record().host.isEmpty());
        (c->showsAddress() ? named : unnamed) = c->sizeHint().height();
    }
    EXPECT_GT(named, unnamed);
    EXPECT_GT(unnamed, 0);
    savePicture(v.get(), 1400, "history-7-days.png");

    // Day buckets, for looking at.
    show(*v, 30);
    EXPECT_EQ(v->trafficTitle()->trailing(), "per day");
    savePicture(v.get(), 1400, "history-30-days.png");
}

TEST_F(HistoryViewTest, PeriodsChartStartAndBuckets)
{
    auto v = view();
    // The period picker in display order; a click on a segment picks it.
    ChromeSegments* periods = v->findChild<ChromeSegments*>();
    ASSERT_NE(periods, nullptr);
    periods->resize(periods->sizeHint());
    ASSERT_EQ(periods->count(), 4);
    QTest::mouseClick(periods, Qt::LeftButton, {}, periods->segmentRect(2).center().toPoint());
    settle(*v);
    EXPECT_EQ(v->range(), 30);

    // Everything on a store without traffic covers the last day.
    show(*v, 0);
    EXPECT_EQ(v->trafficTitle()->trailing(), "per 3 hours");
    EXPECT_EQ(v->chart()->axisStart(), std::floor((noon - 86400) / 10800) * 10800);

    // With traffic two days old it starts at that minute, in 3-hour buckets.
    store->addTraffic(noon - 2 * 86400 + 30, 5000, 100);
    store->addTraffic(noon - 3600, 7000, 100);
    store->changed();
    settle(*v);
    EXPECT_EQ(v->chart()->axisStart(), std::floor((noon - 2 * 86400) / 10800) * 10800);
    EXPECT_EQ(v->chart()->points().size(), 2);
    EXPECT_EQ(v->incomingLegend()->text(), "Incoming " + Fmt::bytes(12000));

    show(*v, 30);
    EXPECT_EQ(v->trafficTitle()->trailing(), "per day");
    show(*v, 1);
    EXPECT_EQ(v->trafficTitle()->trailing(), "per 15 minutes");
    EXPECT_EQ(v->chart()->points().size(), 1); // only today's minute
}

// Counts at the limit, past it together and below zero in the file: the
// legends and the busiest apps stop at the limit and show nothing below
// zero, and every bar of the chart stays inside it.
TEST_F(HistoryViewTest, CountsAtAndPastTheLimitShowStoppedThere)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    const qint64 minute = qint64(noon) / 60;
    store->db().exec(QString("INSERT INTO traffic VALUES (%1, 9223372036854775807, 0), "
                             "(%2, 9223372036854775807, 9223372036854775807), (%3, -5, -9223372036854775808)")
                         .arg(minute - 60)
                         .arg(minute - 30)
                         .arg(minute - 1));
    for (const char* row : {"'huge', 9223372036854775807, 9223372036854775807", "'small', 4000000, 0",
                            "'negative', -2, -9223372036854775808"})
        store->db().exec(QString("INSERT INTO connections(day, proto, remote_ip, first_seen, last_seen, app_key, "
                                 "bytes_in, bytes_out) VALUES ('%1', 'tcp', '192.0.2.1', %2, %2, %3)")
                             .arg(VellStore::day(noon))
                             .arg(qint64(noon) - 60)
                             .arg(row));
    auto v = view();
    EXPECT_EQ(v->incomingLegend()->text(), "Incoming " + Fmt::bytes(max));
    EXPECT_EQ(v->outgoingLegend()->text(), "Outgoing " + Fmt::bytes(max));
    EXPECT_EQ(
        v->topApps()->apps(),
        QList<BusyApp>({{"huge", "huge", max, max}, {"small", "small", 4000000, 0}, {"negative", "negative", 0, 0}}));

    const TrafficChart* chart = v->chart();
    ASSERT_EQ(chart->points().size(), 3);
    for (const TrafficPoint& p : chart->points()) {
        const QRectF whole = chart->barRect(p.time, ByteSums::Sum(p.bytesIn) + p.bytesOut);
        EXPECT_GE(whole.height(), 0) << qint64(p.time);
        EXPECT_GE(whole.top(), 0) << qint64(p.time);
    }
    // Both ways at the limit: the tallest bar, incoming half of it.
    const TrafficPoint both = chart->points()[1];
    const QRectF whole = chart->barRect(both.time, ByteSums::Sum(max) * 2);
    EXPECT_GT(whole.height(), chart->height() / 2);
    EXPECT_NEAR(chart->barRect(both.time, max).height() * 2, whole.height(), 1);
}

// History rows whose times are from the future, text, ten days old and a
// minute old: each range's table and its top apps hold the same apps, those
// the range holds by the reading rule (the future as now, text as long past).
TEST_F(HistoryViewTest, TableAndTopAppsAgreeOnTimesInTheFutureAndNoTimeAtAll)
{
    const std::pair<const char*, QString> rows[] = {
        {"future", "1e12"},
        {"text", "'garbage'"},
        {"old", QString::number(qint64(noon) - 10 * 86400)},
        {"recent", QString::number(qint64(noon) - 60)},
    };
    TimedRows::insert(*store, noon, rows);
    auto v = view();
    const std::pair<int, QStringList> ranges[] = {
        {1, {"future", "recent"}},
        {7, {"future", "recent"}},
        {30, {"future", "recent", "old"}},
        {0, {"future", "recent", "old", "text"}}, // newest last seen first, long past last
    };
    for (const auto& [range, shown] : ranges) {
        show(*v, range);
        QStringList table;
        for (int i = 0; i < v->table()->rowCount(); ++i)
            table << v->table()->record(i).appKey;
        EXPECT_EQ(table, shown) << range;
        QStringList top = apps(*v);
        std::sort(top.begin(), top.end());
        table.sort();
        EXPECT_EQ(top, table) << range;
    }
}

TEST_F(HistoryViewTest, RowCapNoteAndExportOfEveryFoundRow)
{
    manyRows(650);
    auto v = view();
    EXPECT_EQ(v->table()->rowCount(), 600);
    EXPECT_EQ(v->table()->noteLabel()->text(), "Showing the latest 600 of 650 rows. Search or export to see more.");
    EXPECT_FALSE(v->table()->noteLabel()->isHidden());

    std::optional<QString> answer = dir.filePath("rows.csv");
    FilePanels::panels.save = [&](const QString&, const QList<FilePanels::FileType>&) { return answer; };
    v->exportRowsButton()->click();
    EXPECT_EQ(model.message(), "Saved 650 history rows.");
    EXPECT_EQ(TestSupport::readFile(*answer), Exporter::historyCSV(v->rows()).toUtf8());

    // The search narrows the table and the export alike.
    show(*v, 1, "10.0.0.");
    EXPECT_EQ(v->table()->rowCount(), 250);
    EXPECT_TRUE(v->table()->noteLabel()->isHidden());
    v->exportRowsButton()->click();
    EXPECT_EQ(model.message(), "Saved 250 history rows.");

    // While pictures are drawn the table shows 14 rows, and the note still
    // counts against 600.
    show(*v, 1, {});
    VellRender::setSnapshotMode(true);
    v->refreshNow();
    EXPECT_EQ(v->table()->rowCount(), 14);
    EXPECT_FALSE(v->table()->noteLabel()->isHidden());
}

TEST_F(HistoryViewTest, ExactlySixHundredRowsHaveNoNoteAndTheQueryStopsAt3000)
{
    manyRows(600);
    auto v = view();
    EXPECT_EQ(v->table()->rowCount(), 600);
    EXPECT_TRUE(v->table()->noteLabel()->isHidden());

    manyRows(2500, "Other");
    store->changed();
    settle(*v);
    EXPECT_EQ(v->rows().size(), 3000);
    EXPECT_EQ(v->table()->noteLabel()->text(), "Showing the latest 600 of 3000 rows. Search or export to see more.");
}

TEST_F(HistoryViewTest, SearchIsLiteralAndLeavesChartAndAppsAlone)
{
    historyFixture();
    store->insertApp({"com.example.pct", "Sync 100%_", "", std::nullopt, false}, AppStatus::allowed, noon);
    store->recordConnection("com.example.pct", NetProto::tcp, {"192.0.2.7", 443}, std::nullopt, "", "", noon - 60, 1,
                            1);
    auto v = view();
    show(*v, 7);
    const QList<TrafficPoint> chart = v->chart()->points();
    const QStringList top = apps(*v);
    const auto hosts = [&] {
        QStringList out;
        for (int i = 0; i < v->table()->rowCount(); ++i)
            out << v->table()->record(i).appName + u' ' + v->table()->record(i).remoteText();
        out.removeDuplicates();
        return out;
    };
    const std::pair<QString, QStringList> cases[] = {
        {"mail 993", {"Mail imap.example.org:993"}},
        {"MAIL quic", {}}, // both words must match
        {"100%_", {"Sync 100%_ 192.0.2.7:443"}},
        {"0%", {"Sync 100%_ 192.0.2.7:443"}}, // "%" is no wildcard
        {"c_m", {}},                          // nor is "_"
        {"44", {}},                           // the port matches whole only
        {"8443", {"Updater 198.51.100.99:8443"}},
    };
    for (const auto& [search, expected] : cases) {
        show(*v, 7, search);
        EXPECT_EQ(hosts(), expected) << search.toStdString();
        EXPECT_EQ(v->chart()->points(), chart);
        EXPECT_EQ(apps(*v), top);
    }
}

TEST_F(HistoryViewTest, FooterFollowsTheRetentionSetting)
{
    auto v = view();
    const std::pair<int, QString> cases[] = {{365, "1 year"}, {0, "as long as you like"}, {30, "30 days"}};
    for (const auto& [days, text] : cases) {
        VellPrefs::setHistoryDays(days);
        settle(*v);
        EXPECT_EQ(v->footer()->text(), HistoryPlan::footer(days, VellInfo::databasePath()));
        EXPECT_TRUE(v->footer()->text().contains(" for " + text + " (Settings)"));
    }
    VellPrefs::setHistoryDays(90);
}

TEST(TopAppsList, BarsShareTheBusiestAppsTotal)
{
    EXPECT_EQ(TopAppsList::scale({}), 1);
    EXPECT_EQ(TopAppsList::scale({{"a", "a", 0, 0}}), 1); // nothing at all still scales by 1
    EXPECT_EQ(TopAppsList::scale({{"a", "a", 300, 100}, {"b", "b", 50, 900}}), 950);
    const double room = 352;
    EXPECT_EQ(TopAppsList::barLength(950, 950, room), room);
    EXPECT_EQ(TopAppsList::barLength(475, 950, room), room / 2);
    EXPECT_EQ(TopAppsList::barLength(1, 950, room), 3); // never thinner than 3 points
    EXPECT_EQ(TopAppsList::barLength(0, 1, room, 2), 6);
}

// A total past the 64-bit range is the busiest: its bar takes the whole room.
TEST(TopAppsList, ATotalPastTheLimitFillsTheRoom)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    TopAppsList list;
    list.resize(380, 200);
    list.setApps({{"Huge", "huge", max, max}, {"Small", "small", 4000000, 0}});
    const QImage image = list.grab().toImage();
    const QColor background = image.pixelColor(0, image.height() - 1);
    // Half-way across only a bar is drawn, and only one as long as that.
    bool drawn = false;
    for (int y = 0; y < image.height(); ++y)
        drawn = drawn || image.pixelColor(image.width() / 2, y) != background;
    EXPECT_TRUE(drawn);
}

// An empty first answer is an answer: the list then says it has no apps,
// while before any answer it draws nothing.
TEST(TopAppsList, AnEmptyFirstAnswerShowsTheEmptyText)
{
    TopAppsList list;
    list.resize(380, 200);
    const auto drawsSomething = [&] {
        const QImage image = list.grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != image.pixelColor(0, image.height() - 1))
                    return true;
        return false;
    };
    EXPECT_FALSE(drawsSomething());
    list.setApps({});
    EXPECT_TRUE(drawsSomething());
}

TEST_F(HistoryViewTest, ReadsOffTheMainThreadAndShowsWhatItHasUntilTheAnswer)
{
    // Before the first answer the screen does not claim there is nothing.
    {
        HistoryView first(model, store);
        EXPECT_TRUE(first.isReading());
        EXPECT_TRUE(first.table()->emptyLabel()->isHidden());
        settle(first);
        EXPECT_FALSE(first.table()->emptyLabel()->isHidden());
    }

    historyFixture();
    auto v = view();
    const QList<TrafficPoint> today = v->chart()->points();
    const QList<qint64> todayRows = shownIds(*v);
    ASSERT_FALSE(today.isEmpty());
    ASSERT_FALSE(todayRows.isEmpty());

    // Asked for 7 days: Today stays on the screen until the answer comes.
    v->setRange(7);
    RefreshScheduler::flushAll();
    EXPECT_TRUE(v->isReading());
    EXPECT_EQ(v->trafficTitle()->trailing(), "per 15 minutes");
    EXPECT_EQ(v->chart()->points(), today);
    EXPECT_EQ(shownIds(*v), todayRows);
    settle(*v);
    const double start = midnight - 6 * 86400;
    EXPECT_EQ(v->trafficTitle()->trailing(), "per 3 hours");
    EXPECT_EQ(v->chart()->points(), store->traffic(start, noon, 180));
    EXPECT_EQ(v->rows(), store->connections({}, start, std::nullopt, std::nullopt, 3000));

    // Typed on while a search is read: only the newest search is shown.
    v->setSearch("mail");
    RefreshScheduler::flushAll();
    v->setSearch("updater");
    settle(*v);
    ASSERT_EQ(v->table()->rowCount(), 1);
    EXPECT_EQ(v->table()->record(0).appName, "Updater");

    // The store changed while a search was read: the new row is found.
    v->setSearch("fresh");
    RefreshScheduler::flushAll();
    store->insertApp({"org.example.fresh", "Fresh", "", std::nullopt, false}, AppStatus::allowed, noon);
    store->recordConnection("org.example.fresh", NetProto::tcp, {"192.0.2.9", 443}, std::nullopt, "", "", noon - 30, 1,
                            1);
    store->changed();
    settle(*v);
    ASSERT_EQ(v->table()->rowCount(), 1);
    EXPECT_EQ(v->table()->record(0).appName, "Fresh");

    // Leaving the screen while everything is read ends the reader's thread;
    // the answer on its way goes with it.
    v->setRange(0);
    v->setSearch({});
    RefreshScheduler::flushAll();
    EXPECT_TRUE(v->isReading());
    v.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

TEST_F(HistoryViewTest, RowsInViewAreTheStoresAnswerInOrderAlsoAtTheEnd)
{
    manyRows(650);
    auto v = view();
    v->setAttribute(Qt::WA_DontShowOnScreen);
    v->resize(1400, 900);
    v->show();
    settle(*v);
    QCoreApplication::processEvents(); // the table laid out at its new length
    QScrollArea* area = nullptr;
    for (QScrollArea* candidate : v->findChildren<QScrollArea*>())
        if (candidate->isAncestorOf(v->table()))
            area = candidate;
    ASSERT_TRUE(area);
    QScrollBar* bar = area->verticalScrollBar();

    // The table's rows are the store's answer; the rows that exist show a
    // run of them, in order.
    const QList<ConnRecord> answer = store->connections({}, midnight, std::nullopt, std::nullopt, 3000).mid(0, 600);
    ASSERT_EQ(v->table()->rowCount(), 600);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(v->table()->record(i), answer[i]) << i;
    const auto shown = [&] {
        QList<int> indexes;
        for (int i = 0; i < 600; ++i)
            if (const HistoryCells* cells = v->table()->cells(i)) {
                EXPECT_EQ(cells->record(), answer[i]) << i;
                indexes << i;
            }
        return indexes;
    };
    QList<int> atTop = shown();
    ASSERT_FALSE(atTop.isEmpty());
    EXPECT_EQ(atTop.first(), 0);
    EXPECT_LT(atTop.size(), 60);

    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const QList<int> atEnd = shown();
    ASSERT_FALSE(atEnd.isEmpty());
    EXPECT_EQ(atEnd.last(), 599);
    EXPECT_EQ(atEnd.size(), atEnd.last() - atEnd.first() + 1); // no gaps

    // A change of the store with the same answer keeps the place.
    const int place = bar->value();
    store->changed();
    settle(*v);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), place);
    EXPECT_EQ(shown(), atEnd);
}
