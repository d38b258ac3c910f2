#pragma once

#include "Store/StoreReads.h"

#include <limits>
#include <optional>

// The busiest apps of a trailing period (the last hour, asked after every
// look) kept current from the store's own history writes, so that an ask
// costs what changed since the last one, not the period's rows.
//
// It holds the byte sums per app of every history row last seen at or after
// the period's start. Each write of a row moves its app's sums by the row's
// change (the row as it was is probed before the write); when the start
// moves on, the rows it passed are read through the last-seen index and
// taken off, and when it moves back the rows it reaches are added. The first
// ask, and the first after a rollback or a removal inside the period, read
// the period whole. The answer is topApps' for the same period exactly.
class RecentBusiest {
public:
    explicit RecentBusiest(SQLiteDB& db) : db_(db) {}

    // topApps(to − length, to, limit). A read failure answers an empty list.
    QList<BusyApp> top(double length, double to, qint64 limit);

    // Whether writes must be reported (something was asked and is kept).
    bool isKept() const { return kept_; }
    struct Row {
        double firstSeen = 0;
        double lastSeen = 0;
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
    };
    // A history row of the app was written at `at`, at `now`, with these
    // bytes added; `before` is the row as it was (none when the write made
    // it).
    void wrote(const QString& appKey, const std::optional<Row>& before, double at, double now, qint64 bytesIn,
               qint64 bytesOut);
    // Rows last seen before `time` were removed.
    void removedBefore(double time);
    // Drops what is kept; the next ask reads the period whole.
    void forget();

private:
    void add(const QByteArray& key, const StoreReads::AppBytes& bytes, int sign);
    // Adds (sign 1) or takes off (−1) the rows last seen in [from, until),
    // or every row from `from` on when there is no end.
    void fold(double from, std::optional<double> until, int sign);

    SQLiteDB& db_;
    bool kept_ = false;
    double length_ = 0;
    double from_ = 0;
    // No row held was first seen after this (an upper bound): a period that
    // ends before it must leave rows out, which only a full read can.
    double firstSeenBound_ = -std::numeric_limits<double>::infinity();
    StoreReads::AppGroups groups_;
};
