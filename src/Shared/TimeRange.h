#pragma once

#include <QtGlobal>

// Times read from a database or a file are only numbers: a damaged or
// hand-edited one can lie far outside the calendar, where converting it to
// whole seconds is undefined and date types give up. Every such time is
// brought into the range of four-digit years here before it becomes a date.
namespace TimeRange {

// 0001-01-02 and 9999-12-30 (UTC): a day inside the four-digit years, so
// the local date stays inside them in every time zone.
inline constexpr double first = -62'135'510'400.0;
inline constexpr double last = 253'402'214'399.0;

// The time held inside [first, last]; NaN reads as 0 (1970-01-01).
double clamped(double seconds);
// Whole seconds and milliseconds since 1970 of the clamped time, rounded down.
qint64 wholeSeconds(double seconds);
qint64 milliseconds(double seconds);

} // namespace TimeRange
