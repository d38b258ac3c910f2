/*
 * Tests for HistoryPlan's pure helpers: the period list, and each range's start, bucket size and
 * unit at several times of one day. They also cover day counting across a daylight-saving change,
 * the chart's start, the row caps with their note, and the retention footer text. Time values come
 * from TestSupport's midnight and noon.
 */
#include "Screens/HistoryPlan.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using HistoryPlan::TimeUnit;
using TestSupport::midnight;
using TestSupport::noon;

TEST(HistoryPlan, PeriodsStartsAndBuckets)
{
    QList<int> ranges;
    QStringList labels;
    // periods() yields range and label pairs in display order, and range 0 means everything.
    for (const auto& [range, label] : HistoryPlan::periods()) {
        ranges << range;
        labels << label;
    }
    EXPECT_EQ(ranges, QList<int>({1, 7, 30, 0}));
    EXPECT_EQ(labels, QStringList({"Today", "7 days", "30 days", "Everything"}));

    struct Case {
        int range;
        std::optional<double> start;
        qint64 bucket;
        TimeUnit unit;
        QString text;
    };
    const Case cases[] = {
        {1, midnight, 15, TimeUnit::minute, "per 15 minutes"},
        {7, midnight - 6 * 86400, 180, TimeUnit::hour, "per 3 hours"},
        {30, midnight - 29 * 86400, 1440, TimeUnit::day, "per day"},
        {0, std::nullopt, 180, TimeUnit::hour, "per 3 hours"}, // everything, not whole days
    };
    for (const Case& c : cases) {
        // Midnight, noon and the day's last second give the same result, so a period depends only
        // on the day.
        for (double now : {midnight, noon, midnight + 86399}) {
            const HistoryPlan::Period p = HistoryPlan::period(c.range, now);
            EXPECT_EQ(p.start, c.start) << c.range;
            EXPECT_EQ(p.bucketMinutes, c.bucket) << c.range;
            EXPECT_EQ(p.unit, c.unit) << c.range;
            EXPECT_EQ(p.bucketText, c.text) << c.range;
        }
    }
    // Everything has no start, so from() falls back to distantPast.
    EXPECT_EQ(HistoryPlan::period(0, noon).from(), HistoryPlan::distantPast);
}

TEST(HistoryPlan, StartCountsPlainDaysAcrossDaylightSaving)
{
    // 2 April 2024, noon: summer time began on 31 March, so six days of
    // 86400 s before this midnight is 23:00 on 26 March, not midnight.
    const double aprilMidnight = 1712008800; // 2024-04-02 00:00 +02:00
    EXPECT_EQ(HistoryPlan::period(1, aprilMidnight + 43200).start, aprilMidnight);
    // Six plain days of 86400 s: 1712008800 − 518400 = 1711490400.
    EXPECT_EQ(HistoryPlan::period(7, aprilMidnight + 43200).start, 1711490400.0); // 2024-03-26 23:00 +01:00
}

TEST(HistoryPlan, ChartStart)
{
    const auto everything = HistoryPlan::period(0, noon);
    // Everything starts the chart at the earliest traffic minute when one is known, and otherwise
    // one day before now.
    EXPECT_EQ(HistoryPlan::chartStart(everything, noon - 2 * 86400, noon), noon - 2 * 86400);
    EXPECT_EQ(HistoryPlan::chartStart(everything, std::nullopt, noon), noon - 86400);
    // A period with a start ignores the earliest minute.
    EXPECT_EQ(HistoryPlan::chartStart(HistoryPlan::period(7, noon), noon - 30 * 86400, noon), midnight - 6 * 86400);
}

TEST(HistoryPlan, RowCapsAndNote)
{
    EXPECT_EQ(HistoryPlan::shownRows(false), 600);
    EXPECT_EQ(HistoryPlan::shownRows(true), 14);
    // A note appears only past 600 rows, so exactly 600 has none.
    for (qsizetype rows : {0, 14, 599, 600})
        EXPECT_EQ(HistoryPlan::capNote(rows), std::nullopt) << rows;
    EXPECT_EQ(HistoryPlan::capNote(601), "Showing the latest 600 of 601 rows. Search or export to see more.");
    EXPECT_EQ(HistoryPlan::capNote(3000), "Showing the latest 600 of 3000 rows. Search or export to see more.");
}

TEST(HistoryPlan, FooterNamesTheRetention)
{
    // A setting of 365 reads "1 year", other counts read as days, and 0 reads as no limit.
    const std::pair<int, QString> cases[] = {
        {0, "as long as you like"}, {365, "1 year"}, {30, "30 days"}, {90, "90 days"}, {45, "45 days"}};
    for (const auto& [days, text] : cases)
        EXPECT_EQ(HistoryPlan::retentionText(days), text);
    EXPECT_EQ(HistoryPlan::footer(365, "/data/Portmoor.sqlite"),
              "History keeps one row per app, destination and day, with the bytes added up, for 1 year "
              "(Settings). It stays on this Mac (/data/Portmoor.sqlite).");
}
