#pragma once

#include "Shared/WallClock.h"
#include "Store/Rule.h"
#include "Store/SQLiteDB.h"
#include "Store/StoreRecords.h"

#include <QList>

#include <cmath>

// Shared by the store's implementation files: reading rows back into values,
// and the time helpers of the storage format.
namespace StoreRows {

AppRecord app(const SQLRow& row);
ConnRecord connection(const SQLRow& row);
VellAlert alert(const SQLRow& row);
Rule rule(const SQLRow& row);

// Reads every row with `read`; a database error gives the empty list (the
// store's reads never fail).
template <class T>
QList<T> rowsAs(SQLiteDB& db, const QString& sql, const SQLArgs& args, T (*read)(const SQLRow&))
{
    QList<T> out;
    try {
        const auto rows = db.query(sql, args);
        out.reserve(qsizetype(rows.size()));
        for (const SQLRow& row : rows)
            out.append(read(row));
    } catch (...) {
        out.clear();
    }
    return out;
}

inline double now()
{
    return WallClock::now();
}

// Whole minutes since 1970, rounded down.
inline qint64 minuteOf(double time)
{
    return qint64(std::floor(time / 60.0));
}

} // namespace StoreRows
