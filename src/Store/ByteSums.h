#pragma once

#include <QtGlobal>

#include <algorithm>
#include <limits>

class SQLValue;
struct sqlite3;
struct sqlite3_stmt;

// Stored byte counts and their sums. A damaged or hostile file may hold
// anything in a count's cell, so every reader of a count (records, sums,
// exports) takes it by one rule, storedCount, and they all agree: a count
// is 0 … 2^63−1. Sums of counts are kept in 128 bits, exact whatever the
// order of adding (it takes 2^64 counts at the limit to leave that range):
// the busiest apps rank by their true totals. What an answer shows, like
// what a write stores, stops at the 64-bit limits.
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

// How a stored count reads. A number reads as the nearest count: below 0
// as 0, at or beyond 2^63 (+Inf too) as 2^63−1, a fraction truncated toward
// zero. Text reads as the number only when it is a whole decimal number
// (an optional sign, then digits, nothing else), NaN, other text, NULL and
// blobs as 0.
qint64 storedCount(const SQLValue& value);
// The same for a column of a statement's current row.
qint64 storedCount(sqlite3_stmt* row, int column);

// Gives the connection count_plus(stored, added): the stored count as
// storedCount reads it plus the integer added, stopped at the 64-bit
// limits. The store's writes add bytes with it, so that a cell the rule
// reads one way never turns into something it reads another.
void addSQLFunctions(sqlite3* db);

} // namespace ByteSums
