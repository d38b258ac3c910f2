#pragma once

#include "Store/VellStore.h"

#include <QString>

#include <span>
#include <utility>

// History rows whose times are written as SQL literals, so that a test can
// store what the program never writes itself: text, NULL, a time far in the
// future. Each row is its app's one connection of `day`, to an address of its
// own, with 1000 bytes each way, first and last seen at its time.
namespace TimedRows {

inline void insert(VellStore& store, double day, std::span<const std::pair<const char*, QString>> rows)
{
    int address = 0;
    for (const auto& [app, time] : rows)
        store.db().exec(QString("INSERT INTO connections(day, proto, remote_ip, app_key, first_seen, last_seen, "
                                "bytes_in, bytes_out) VALUES ('%1', 'tcp', '192.0.2.%2', '%3', %4, %4, 1000, 1000)")
                            .arg(VellStore::day(day))
                            .arg(++address)
                            .arg(app, time));
}

} // namespace TimedRows
