#pragma once

#include "Shared/WallClock.h"
#include "Store/Rule.h"
#include "Store/SQLiteDB.h"
#include "Store/StoreRecords.h"

#include <cmath>

// Shared by the store's implementation files: reading rows back into values,
// and the time helpers of the storage format.
namespace StoreRows {

AppRecord app(const SQLRow& row);
ConnRecord connection(const SQLRow& row);
VellAlert alert(const SQLRow& row);
Rule rule(const SQLRow& row);

inline double now() { return WallClock::now(); }
// Whole minutes since 1970, rounded down.
inline qint64 minuteOf(double time) { return qint64(std::floor(time / 60.0)); }

} // namespace StoreRows
