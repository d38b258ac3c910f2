#pragma once

#include <QList>
#include <QString>

// The automatic marks of the History chart's axes: round values for the
// megabyte axis and round local times for the time axis.
namespace ChartAxes {

struct Ticks {
    QList<double> values; // ascending; the last is the axis's top
    int decimals = 0;     // for the labels
    friend bool operator==(const Ticks&, const Ticks&) = default;
};
// 0 and steps of 1, 2 or 5 times a power of ten up to the first mark at or
// above `max`, at most `maxSteps` steps. A top of 0 (or less, or not a
// number) gives the marks 0 and 1.
Ticks valueTicks(double max, int maxSteps = 4);
QString valueLabel(double value, int decimals);

struct TimeTicks {
    QList<double> times; // seconds since 1970, ascending, inside the range
    double step = 0;     // seconds between marks (days count as 86400)
};
// Marks at round local times (quarter hours up to whole days, then days and
// weeks) inside from…to, at most `maxTicks` of them.
TimeTicks timeTicks(double from, double to, int maxTicks);
// The local time of day ("14:00") for marks less than a day apart, except at
// midnight, and the day ("2 Jul") otherwise.
QString timeLabel(double time, double step);

} // namespace ChartAxes
