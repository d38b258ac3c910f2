/*
 * Converts a stored time to whole seconds or milliseconds after clamping it into the
 * four-digit-year range, with NaN read as 0.
 */
#include "Shared/TimeRange.h"

#include <algorithm>
#include <cmath>

namespace TimeRange {

double clamped(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    return std::clamp(seconds, first, last);
}

qint64 wholeSeconds(double seconds)
{
    return qint64(std::floor(clamped(seconds)));
}

qint64 milliseconds(double seconds)
{
    return qint64(std::floor(clamped(seconds) * 1000.0));
}

} // namespace TimeRange
