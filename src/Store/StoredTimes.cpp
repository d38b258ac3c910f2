#include "Store/StoredTimes.h"

#include "Shared/VellError.h"
#include "Store/SQLiteDB.h"

#include <sqlite3.h>

#include <cmath>

namespace StoredTimes {

namespace {

// The largest finite double, written as SQLite reads it back exactly.
constexpr QLatin1String largest("1.7976931348623157e308");

double real(double v)
{
    return std::isfinite(v) ? v : longPast;
}

double storedTime(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return double(sqlite3_value_int64(value));
    case SQLITE_FLOAT: return real(sqlite3_value_double(value));
    default: return longPast;
    }
}

void timeMax(sqlite3_context* context, int, sqlite3_value** args)
{
    sqlite3_result_value(context, storedTime(args[0]) < storedTime(args[1]) ? args[1] : args[0]);
}

} // namespace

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
    return column + QStringLiteral(" BETWEEN ? AND ") + largest;
}

QString isReal(const QString& column)
{
    return column + QStringLiteral(" BETWEEN -") + largest + QStringLiteral(" AND ") + largest;
}

QString notRealIds(const QString& table, const QString& column)
{
    const QString ids = QStringLiteral("SELECT rowid FROM ") + table + QStringLiteral(" WHERE ") + column;
    return ids + QStringLiteral(" > ") + largest + QStringLiteral(" UNION ALL ") + ids + QStringLiteral(" < -") +
           largest + QStringLiteral(" UNION ALL ") + ids + QStringLiteral(" IS NULL");
}

void addSQLFunctions(sqlite3* db)
{
    if (sqlite3_create_function_v2(db, "time_max", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   timeMax, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw VellError::database(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace StoredTimes
