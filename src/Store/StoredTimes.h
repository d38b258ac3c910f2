#pragma once

#include <QString>

#include <limits>

class SQLValue;
struct sqlite3;
struct sqlite3_stmt;

// Stored points in time (seconds since 1970). A damaged or hostile file may
// hold anything in a time's cell: text, a blob, NULL (what SQLite keeps of a
// NaN), ±Inf. SQLite compares such cells by their kind, not as times (text
// above every number, NULL below), so a text time would be in every recent
// period, never pruned and kept by max() for good. Every reader of a time,
// C++ and SQL alike, takes it by one rule instead: a finite number is the
// time it says; anything else is long past, before every real time, so it is
// in no period that starts at a time, goes first when history is pruned, and
// gives way to the next real time a look writes.
//
// The SQL forms keep conn_last and alerts_time usable: the index orders NULL,
// then numbers (−Inf first, +Inf last), then text, then blobs, so the finite
// times are one range of it.
namespace StoredTimes {

inline constexpr double longPast = -std::numeric_limits<double>::infinity();

// How a stored time reads: a finite REAL or INTEGER as its value, anything
// else as longPast. Text is never parsed: SQL cannot compare it as a number
// either.
double storedTime(const SQLValue& value);
// The same for a column of a statement's current row.
double storedTime(sqlite3_stmt* row, int column);

// "<column> BETWEEN ? AND <the largest finite double>": the column holds a
// real time at or after the bound argument, as one range of its index.
QString atOrAfter(const QString& column);
// "<column> BETWEEN <the smallest> AND <the largest finite double>": the
// column holds a real time.
QString isReal(const QString& column);
// The ids of the rows of `table` whose `column` holds no real time, as one
// statement over three ranges of the column's index (+Inf, text and blobs
// above the finite times, −Inf below them, and NULL): an OR of them would
// read the whole table where the column is declared NOT NULL.
QString notRealIds(const QString& table, const QString& column);

// A history row's or an app's times after a write at `at` (the look's
// time) made at `now`, each from its stored time as storedTime reads it.
// A stored time after now (a clock that ran ahead, a damaged file) reads as
// now, and kept by every write it would stay now for good: the write
// replaces it with `at`, and it ages from then. Otherwise the last seen is
// the later of the two (a look recorded late leaves it as it is) and the
// first seen stays; one that is no real time is long past, so a last seen
// gives way to `at` and a first seen stays. A written time that is no real
// time changes neither.
double lastSeenAfter(double stored, double at, double now);
double firstSeenAfter(double stored, double at, double now);

// Gives the connection time_last(stored, at, now) and time_first(stored,
// at, now): the cells those rules leave (the stored cell as it is where it
// stays).
void addSQLFunctions(sqlite3* db);

} // namespace StoredTimes
