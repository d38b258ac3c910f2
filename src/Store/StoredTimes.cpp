/*
 * Applies the one reading of stored times to C++ values, statement columns and SQLite's own
 * function arguments alike. It builds SQL conditions as ranges bounded by the largest finite
 * double, and registers time_last and time_first. Those apply the same replacement tests as
 * lastSeenAfter and firstSeenAfter, so SQL writes and C++ writes settle a time the same way.
 */
#include "Store/StoredTimes.h"

#include "Shared/VellError.h"
#include "Store/SQLiteDB.h"

#include <sqlite3.h>

#include <cmath>

namespace StoredTimes {

namespace {

// The largest finite double, written as SQLite reads it back exactly.
constexpr QLatin1String largest("1.7976931348623157e308");

// NaN, +Inf and −Inf all become longPast; every finite value passes through unchanged.
double real(double v)
{
    return std::isfinite(v) ? v : longPast;
}

// Integers count as times; text, blobs and NULL are never parsed and read as longPast.
double storedTime(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return double(sqlite3_value_int64(value));
    case SQLITE_FLOAT: return real(sqlite3_value_double(value));
    default: return longPast;
    }
}

// Whether a write replaces the stored time with the written one, both read
// by the rule.
bool lastTakes(double stored, double at, double now)
{
    // Example: stored 100, at 200, now 300 takes 200; stored 400 (after now) also takes 200, even
    // though it is later; stored 250 keeps 250; an at of longPast never takes.
    return at > longPast && (stored > now || stored < at);
}

bool firstTakes(double stored, double at, double now)
{
    // A first seen is replaced only when it lies after now; an earlier or non-real one stays.
    return at > longPast && stored > now;
}

template <bool (*takes)(double, double, double)>
void timeAfter(sqlite3_context* context, int, sqlite3_value** args)
{
    // `now` is read as a plain double, not through storedTime. The result is the original argument
    // value, so a cell that stays keeps its exact stored kind.
    const bool written = takes(storedTime(args[0]), storedTime(args[1]), sqlite3_value_double(args[2]));
    sqlite3_result_value(context, written ? args[1] : args[0]);
}

void addFunction(sqlite3* db, const char* name, void (*function)(sqlite3_context*, int, sqlite3_value**))
{
    // Registered with three arguments as deterministic and innocuous; a registration failure
    // throws with SQLite's message.
    if (sqlite3_create_function_v2(db, name, 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   function, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw VellError::database(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

double lastSeenAfter(double stored, double at, double now)
{
    // The test uses the cleaned `at`, so when `at` is returned it is always finite; a non-finite
    // `at` leaves `stored`.
    return lastTakes(stored, real(at), now) ? at : stored;
}

double firstSeenAfter(double stored, double at, double now)
{
    return firstTakes(stored, real(at), now) ? at : stored;
}

double storedTime(const SQLValue& value)
{
    switch (value.kind()) {
    case SQLValue::Kind::integer: return double(value.intPayload());
    case SQLValue::Kind::real: return real(value.realPayload());
    default: return longPast;
    }
}

double storedTime(sqlite3_stmt* row, int column)
{
    // As ByteSums reads counts: one call into the statement.
    return storedTime(sqlite3_column_value(row, column));
}

QString atOrAfter(const QString& column)
{
    // For a bound of 100: 250 matches; +Inf, text and blobs lie above the upper bound; NULL and
    // −Inf lie below every number.
    return column + QStringLiteral(" BETWEEN ? AND ") + largest;
}

QString isReal(const QString& column)
{
    // Only finite numbers match; −Inf, +Inf, NULL, text and blobs all fall outside.
    return column + QStringLiteral(" BETWEEN -") + largest + QStringLiteral(" AND ") + largest;
}

QString notRealIds(const QString& table, const QString& column)
{
    const QString ids = QStringLiteral("SELECT rowid FROM ") + table + QStringLiteral(" WHERE ") + column;
    // The three parts are disjoint: above the largest finite (+Inf, text, blobs), below its
    // negative (−Inf), and NULL. UNION ALL therefore gives each id once without a sort.
    return ids + QStringLiteral(" > ") + largest + QStringLiteral(" UNION ALL ") + ids + QStringLiteral(" < -") +
           largest + QStringLiteral(" UNION ALL ") + ids + QStringLiteral(" IS NULL");
}

void addSQLFunctions(sqlite3* db)
{
    // Must run on a connection before any statement that calls these functions is prepared there.
    addFunction(db, "time_last", timeAfter<lastTakes>);
    addFunction(db, "time_first", timeAfter<firstTakes>);
}

} // namespace StoredTimes
