#include "Store/ByteSums.h"

#include "Shared/VellError.h"
#include "Store/SQLiteDB.h"

#include <sqlite3.h>

#include <utility>

namespace ByteSums {

namespace {

constexpr qint64 most = std::numeric_limits<qint64>::max();

qint64 fromInteger(qint64 v)
{
    return std::max<qint64>(v, 0);
}

qint64 fromReal(double v)
{
    // 2^63, the first double past the range. NaN fails every comparison.
    constexpr double beyond = 9223372036854775808.0;
    if (!(v > 0))
        return 0;
    if (v >= beyond)
        return most;
    return qint64(v);
}

// UTF-8 or UTF-16 code units; a digit is the same unit in both.
template <class Char>
qint64 fromText(const Char* at, const Char* end)
{
    bool negative = false;
    if (at != end && (*at == Char('+') || *at == Char('-'))) {
        negative = *at == Char('-');
        ++at;
    }
    if (at == end)
        return 0;
    qint64 value = 0;
    for (; at != end; ++at) {
        if (*at < Char('0') || *at > Char('9'))
            return 0;
        const int digit = int(*at - Char('0'));
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return negative ? 0 : value;
}

// A cell by SQLite's storage class. Text is read up to its first NUL, as a
// query row reads it (SQLRow), so that every reader sees the same text.
template <class Integer, class Real, class Text>
qint64 cell(int type, Integer integer, Real real, Text text)
{
    switch (type) {
    case SQLITE_INTEGER: return fromInteger(integer());
    case SQLITE_FLOAT: return fromReal(real());
    case SQLITE_TEXT: {
        const auto [chars, bytes] = text();
        if (!chars)
            return 0;
        return fromText(chars, chars + qstrnlen(chars, size_t(std::max(bytes, 0))));
    }
    default: return 0;
    }
}

qint64 storedCount(sqlite3_value* value)
{
    return cell(
        sqlite3_value_type(value), [&] { return sqlite3_value_int64(value); },
        [&] { return sqlite3_value_double(value); },
        [&] {
            // The text first: asking for it may change the byte count.
            const auto* chars = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return std::pair(chars, sqlite3_value_bytes(value));
        });
}

void countPlus(sqlite3_context* context, int, sqlite3_value** args)
{
    sqlite3_result_int64(context, plus(storedCount(args[0]), sqlite3_value_int64(args[1])));
}

} // namespace

qint64 storedCount(const SQLValue& value)
{
    switch (value.kind()) {
    case SQLValue::Kind::integer: return fromInteger(value.intPayload());
    case SQLValue::Kind::real: return fromReal(value.realPayload());
    case SQLValue::Kind::text: {
        const QString& text = value.textPayload();
        const auto* chars = reinterpret_cast<const char16_t*>(text.constData());
        return fromText(chars, chars + text.size());
    }
    default: return 0;
    }
}

qint64 storedCount(sqlite3_stmt* row, int column)
{
    // Through the column's value: one call into the statement instead of one
    // for the type and one for the content, for sums that read every row of
    // a table. Such a value is safe only where one thread at a time uses the
    // connection, as SQLiteDB's are used.
    return storedCount(sqlite3_column_value(row, column));
}

void addSQLFunctions(sqlite3* db)
{
    if (sqlite3_create_function_v2(db, "count_plus", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   countPlus, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw VellError::database(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace ByteSums
