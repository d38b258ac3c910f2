#pragma once

#include <QtGlobal>

#include <algorithm>
#include <limits>

// Sums of stored byte counts. A file may hold counts anywhere in the 64-bit
// range, so sums of them are kept in 128 bits, exact whatever the order of
// adding (it takes 2^64 counts at the limit to leave that range): the
// busiest apps rank by their true totals. What an answer shows, like what a
// write stores, stops at the 64-bit limits.
namespace ByteSums {

using Sum = __int128;

inline constexpr Sum lowest = std::numeric_limits<qint64>::min();
inline constexpr Sum highest = std::numeric_limits<qint64>::max();

inline constexpr bool fits(Sum sum)
{
    return sum >= lowest && sum <= highest;
}

inline constexpr qint64 saturated(Sum sum)
{
    return qint64(std::clamp(sum, lowest, highest));
}

// What the store's writes leave in a count that had `a` and got `b` more.
inline constexpr qint64 plus(qint64 a, qint64 b)
{
    return saturated(Sum(a) + b);
}

} // namespace ByteSums
