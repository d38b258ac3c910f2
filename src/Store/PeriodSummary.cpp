#include "Store/PeriodSummary.h"

#include "Store/StoreRows.h"
#include "Store/StoredTimes.h"
#include "Store/VellStore.h"

#include <algorithm>
#include <limits>

PeriodSummary::Answer PeriodSummary::answer(const StoreReads& reads, const Key& key, double to, qint64 limit)
{
    return reads.keeping(kept_, [&] {
        // Only the writes this snapshot holds; later ones wait for the
        // next answer.
        const qint64 seq = reads.historySeq();
        const QList<HistoryJournal::Entry> written = follower_->take(seq);
        bool whole = !kept_ || key != key_;
        for (qsizetype i = 0; !whole && i < written.size(); ++i) {
            const HistoryJournal::Entry& e = written[i];
            if (e.kind == HistoryJournal::Entry::Kind::restart || (e.seq > seq_ && !apply(e)))
                whole = true;
        }
        if (!whole && (to < latestSeen_ || StoreRows::minuteOf(to) < latestMinute_))
            whole = true;
        lastWhole_ = whole;
        seq_ = seq;
        if (whole) {
            key_ = key;
            readWhole(reads, to);
            kept_ = true;
        } else if (!key_.start && points_.isEmpty()) {
            chartStart_ = to - 86400.0; // no traffic yet: the last day
        }
        return Answer{chartStart_, points_, reads.busiest(groups_, limit)};
    });
}

double PeriodSummary::from() const
{
    // Everything holds the rows whose times are long past too.
    return key_.start.value_or(StoredTimes::longPast);
}

void PeriodSummary::readWhole(const StoreReads& reads, double to)
{
    groups_.clear();
    if (key_.start) {
        chartStart_ = *key_.start;
    } else {
        const std::optional<double> first = reads.firstTrafficMinute(to);
        chartStart_ = first.value_or(to - 86400.0);
    }
    firstMinute_ = StoreRows::minuteOf(chartStart_);
    points_ = reads.traffic(chartStart_, to, key_.bucketMinutes);
    latestSeen_ = reads.latestLastSeen().value_or(std::numeric_limits<double>::lowest());
    latestMinute_ = reads.latestMinute().value_or(std::numeric_limits<qint64>::min());
    groups_ = reads.appGroups(from(), to);
}

bool PeriodSummary::apply(const HistoryJournal::Entry& e)
{
    switch (e.kind) {
    case HistoryJournal::Entry::Kind::row: {
        // Every row of the write's day was first seen that day: it lies in
        // the period before and after the write only when the day does.
        if (VellStore::dayStart(e.at) < from())
            return false;
        StoreReads::AppBytes& group = groups_[e.key.toUtf8()];
        group.rows = std::max<qint64>(group.rows, 1);
        latestSeen_ = std::max(latestSeen_, e.at);
        group.bytesIn += e.bytesIn;
        group.bytesOut += e.bytesOut;
        // Past the 64-bit range a row of the app may have stopped at the
        // limit in the file, short of what was added here.
        return ByteSums::fits(group.bytesIn) && ByteSums::fits(group.bytesOut);
    }
    case HistoryJournal::Entry::Kind::minute:
        if (e.minute < firstMinute_) {
            // Before a fixed start the chart does not show it; before the
            // first minute of everything it moves the chart's start.
            return key_.start.has_value();
        }
        if (!key_.start && points_.isEmpty())
            return false; // the first minute ever: the chart starts there
        latestMinute_ = std::max(latestMinute_, e.minute);
        return addToBucket(e.minute, e.bytesIn, e.bytesOut);
    case HistoryJournal::Entry::Kind::named: return true;
    case HistoryJournal::Entry::Kind::restart: return false;
    }
    return false;
}

bool PeriodSummary::addToBucket(qint64 minute, qint64 bytesIn, qint64 bytesOut)
{
    const qint64 width = std::max<qint64>(key_.bucketMinutes, 1);
    const double time = double((minute / width) * width) * 60.0;
    const auto at = std::lower_bound(points_.begin(), points_.end(), time,
                                     [](const TrafficPoint& p, double t) { return p.time < t; });
    if (at == points_.end() || at->time != time) {
        points_.insert(at, TrafficPoint{time, bytesIn, bytesOut});
        return true;
    }
    return !__builtin_add_overflow(at->bytesIn, bytesIn, &at->bytesIn) &&
           !__builtin_add_overflow(at->bytesOut, bytesOut, &at->bytesOut);
}
