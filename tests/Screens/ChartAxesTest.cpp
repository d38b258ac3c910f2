/*
 * Pins the chart axis helpers. Value ticks step in round amounts from zero up to at least the
 * largest value, along with the decimal places their labels need. Time ticks land on whole local
 * hours or days between two instants. The midnight and noon instants come from the shared test
 * support, and the expected labels depend on the local date they fall on.
 */
#include "Screens/ChartAxes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using TestSupport::midnight;
using TestSupport::noon;

TEST(ChartAxes, ValueMarksAreRoundAndCoverTheTop)
{
    struct Case {
        double max;
        QList<double> values;
        int decimals;
    };
    // Zero, negative and NaN maxima fall back to a 0–1 axis. 3.2 rounds up to 4 with unit steps,
    // 17 to 20 in fives, and 0.37 to 0.4 in tenths. Accumulating 0.1 gives 0.30000000000000004,
    // hence the tolerance below.
    const Case cases[] = {
        {0, {0, 1}, 0},
        {-3, {0, 1}, 0},
        {qQNaN(), {0, 1}, 0},
        {4, {0, 1, 2, 3, 4}, 0},
        {3.2, {0, 1, 2, 3, 4}, 0},
        {17, {0, 5, 10, 15, 20}, 0},
        {1000, {0, 500, 1000}, 0},
        {0.37, {0, 0.1, 0.2, 0.30000000000000004, 0.4}, 1},
    };
    for (const Case& c : cases) {
        const ChartAxes::Ticks t = ChartAxes::valueTicks(c.max);
        ASSERT_EQ(t.values.size(), c.values.size()) << c.max;
        for (qsizetype i = 0; i < t.values.size(); ++i)
            EXPECT_NEAR(t.values[i], c.values[i], 1e-9) << c.max;
        EXPECT_EQ(t.decimals, c.decimals) << c.max;
        ASSERT_FALSE(t.values.isEmpty()) << c.max;
        // The top tick must reach the maximum, or 1 in the non-positive cases.
        EXPECT_GE(t.values.last(), c.max > 0 ? c.max : 1);
    }
    EXPECT_EQ(ChartAxes::valueLabel(0.2, 1), "0.2");
}

TEST(ChartAxes, TimeMarksFallOnRoundLocalTimes)
{
    // Today until noon: every two hours from midnight, both ends included.
    const auto today = ChartAxes::timeTicks(midnight, noon, 7);
    // 7200 seconds is a two-hour step: twelve hours from midnight to noon gives 7 marks counting
    // both ends.
    EXPECT_EQ(today.step, 7200);
    ASSERT_EQ(today.times.size(), 7);
    EXPECT_EQ(today.times.front(), midnight);
    EXPECT_EQ(today.times.back(), noon);
    EXPECT_EQ(ChartAxes::timeLabel(noon, today.step), "12:00");
    // A mark at midnight is labelled with the day instead of the clock time.
    EXPECT_EQ(ChartAxes::timeLabel(midnight, today.step), "2 Jul");

    // A bucket-aligned start before midnight: the first mark is still midnight.
    ASSERT_FALSE(ChartAxes::timeTicks(midnight - 3600, noon, 7).times.empty());
    EXPECT_EQ(ChartAxes::timeTicks(midnight - 3600, noon, 7).times.front(), midnight);

    // Thirty days: whole local days, never more marks than asked for.
    const auto month = ChartAxes::timeTicks(midnight - 29 * 86400, noon, 7);
    EXPECT_LE(month.times.size(), 7);
    EXPECT_GE(month.step, 86400);
    for (double t : month.times)
        EXPECT_EQ(ChartAxes::timeLabel(t, month.step).contains(':'), false);

    // An empty span gives no marks.
    EXPECT_TRUE(ChartAxes::timeTicks(noon, noon, 7).times.isEmpty());
}
