#pragma once

#include "Store/HistoryJournal.h"
#include "Store/StoreReads.h"

#include <memory>
#include <optional>

// The traffic buckets and the busiest apps of a period that starts at a
// fixed time (or with the first record) and ends now, kept current from the
// store's history writes (HistoryJournal): after the first answer, an answer
// costs what the writes since the last one changed, not the period's rows,
// so a year of history costs a look what a day does.
//
// A write adds its bytes to its app and its minute's bucket: a history row
// of the write's day lies wholly inside any period that starts at or before
// that day, so the row counted before the write and counts after it. What
// the writes cannot tell (rows removed, a write rolled back, a row last seen
// before its own day written again, a period that starts inside the write's
// day, a record later than the period's end, a sum past the 64-bit range)
// reads the period whole again. The answers are those of VellStore::traffic
// and topApps for the same period and end, exactly.
//
// Used on one thread at a time: the reads come from that thread's
// connection, the writes from the follower, which any thread fills.
class PeriodSummary {
public:
    struct Key {
        // The period's first instant; none for everything, whose chart
        // starts at the first traffic minute (or a day before the end when
        // there is none).
        std::optional<double> start;
        qint64 bucketMinutes = 15;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Answer {
        double chartStart = 0;
        QList<TrafficPoint> points;
        QList<BusyApp> topApps;
    };

    explicit PeriodSummary(std::shared_ptr<HistoryJournal::Follower> follower) : follower_(std::move(follower)) {}

    // The chart of `key` from its start to `to`, and its `limit` busiest
    // apps from its start (the distant past for everything) to `to`.
    Answer answer(const StoreReads& reads, const Key& key, double to, qint64 limit);
    // Whether the last answer was read whole (for tests and benchmarks).
    bool lastWasWhole() const { return lastWhole_; }

private:
    // Reads the period whole into the kept sums.
    void readWhole(const StoreReads& reads, double to);
    // Adds one write; false when the sums can no longer follow.
    bool apply(const HistoryJournal::Entry& entry);
    bool addToBucket(qint64 minute, qint64 bytesIn, qint64 bytesOut);
    double from() const;

    std::shared_ptr<HistoryJournal::Follower> follower_;
    bool kept_ = false;
    bool lastWhole_ = false;
    Key key_;
    qint64 seq_ = 0;
    double chartStart_ = 0;
    qint64 firstMinute_ = 0; // the chart's first minute
    QList<TrafficPoint> points_;
    StoreReads::AppGroups groups_;
    // The latest record kept: an end before it must leave records out,
    // which only a whole read can.
    double latestSeen_ = 0;
    qint64 latestMinute_ = 0;
};
