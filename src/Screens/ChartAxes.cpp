/*
 * Computes the marks of the History chart's axes. Value marks are multiples of 1, 2 or 5 times a
 * power of ten. Time marks start from local midnight, in minute steps for short ranges and
 * calendar-day steps for longer ones. Labels are formatted in the current locale, and none of the
 * functions keep state.
 */
#include "Screens/ChartAxes.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

ChartAxes::Ticks ChartAxes::valueTicks(double max, int maxSteps)
{
    // A NaN top fails max > 0, and an infinite one fails isfinite, so both give the marks 0 and 1.
    if (!(max > 0) || !std::isfinite(max))
        return {{0, 1}, 0};
    maxSteps = std::max(maxSteps, 1);
    // For example, max 7.3 with 4 steps gives rough 1.825 and power 1. The first factor at or
    // above 1.825 is 2, so step is 2, there are ceil(3.65) = 4 steps, and the values are 0, 2, 4,
    // 6, 8.
    const double rough = max / maxSteps;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
        // The 1e-9 margin lets a rough value that should be exactly 2 still pick 2 despite
        // rounding error in the division.
        if (f * power >= rough * (1 - 1e-9)) {
            step = f * power;
            break;
        }
    }
    Ticks ticks;
    // A step below 1 needs decimals: a step of 0.05 gives floor(log10 0.05) = -2, so 2 decimals.
    ticks.decimals = std::max(0, -int(std::floor(std::log10(step) + 1e-9)));
    const int steps = int(std::ceil(max / step - 1e-9));
    for (int i = 0; i <= steps; ++i)
        ticks.values << i * step;
    return ticks;
}

QString ChartAxes::valueLabel(double value, int decimals)
{
    return QLocale().toString(value, 'f', decimals);
}

ChartAxes::TimeTicks ChartAxes::timeTicks(double from, double to, int maxTicks)
{
    TimeTicks out;
    if (!(to > from) || maxTicks < 1)
        return out;
    static const int minutes[] = {15, 30, 60, 120, 180, 360, 720};
    static const int days[] = {1, 2, 7, 14, 28, 91, 182, 364};
    const double span = to - from;
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(from * 1000))).date();
    for (int m : minutes) {
        const double step = m * 60.0;
        // A step fits if the marks it makes, floor(span / step) + 1, are no more than maxTicks.
        // For a 3-hour span with at most 6 marks, 15 minutes gives 13 and 30 minutes gives 7, both
        // too many, while 60 minutes gives 4 and is taken.
        if (std::floor(span / step) + 1 > maxTicks)
            continue;
        out.step = step;
        // From local midnight in plain seconds, so marks fall on whole local
        // hours (an hour off on the day daylight saving time changes).
        const double midnight = double(firstDay.startOfDay().toMSecsSinceEpoch()) / 1000.0;
        for (double t = midnight + std::ceil((from - midnight) / step) * step; t <= to; t += step)
            out.times << t;
        return out;
    }
    for (int d : days) {
        // The largest day step is taken even when it makes too many marks, so a very long range
        // still gets marks.
        if (std::floor(span / (d * 86400.0)) + 1 > maxTicks && d != days[std::size(days) - 1])
            continue;
        out.step = d * 86400.0;
        // Day steps walk calendar days from the local midnight of the first day with addDays, so
        // each mark stays at local midnight across daylight saving changes. A midnight before from
        // is skipped.
        for (QDate day = firstDay;; day = day.addDays(d)) {
            const double t = double(day.startOfDay().toMSecsSinceEpoch()) / 1000.0;
            if (t > to)
                break;
            if (t >= from)
                out.times << t;
        }
        return out;
    }
    return out;
}

QString ChartAxes::timeLabel(double time, double step)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(time * 1000)));
    // A mark exactly at local midnight shows its date even when the steps are shorter than a day.
    if (step < 86400.0 && at.time() != QTime(0, 0))
        return at.toString(QStringLiteral("HH:mm"));
    return QLocale().toString(at.date(), QStringLiteral("d MMM"));
}
