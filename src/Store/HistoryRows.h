#pragma once

#include "Store/HistoryJournal.h"
#include "Store/StoreReads.h"

#include <memory>
#include <optional>

// The newest history rows a search finds since a fixed time (the History
// screen's table), kept current from the store's history writes: after the
// first answer, an answer reads only the rows the writes since the last one
// touched, not the period's.
//
// A write leaves its row last seen at or after the write's time, and only
// writes move rows: a row last seen before the earliest write since the
// last answer is as it was, and whatever ranked above it then still does.
// So the rows last seen since that write, read again, and the rows kept
// from the last answer make the new answer. A name found for an address
// fills the kept rows' empty hosts; with a search it may make more rows
// match, so the answer is read whole then, as it is when rows are removed.
// The answers are VellStore::connections' for the same arguments, exactly.
//
// Used on one thread at a time, like PeriodSummary.
class HistoryRows {
public:
    struct Key {
        QString search;
        std::optional<double> from;
        qint64 limit = 3000;
        friend bool operator==(const Key&, const Key&) = default;
    };

    explicit HistoryRows(std::shared_ptr<HistoryJournal::Follower> follower) : follower_(std::move(follower)) {}

    QList<ConnRecord> answer(const StoreReads& reads, const Key& key);
    bool lastWasWhole() const { return lastWhole_; }

private:
    std::shared_ptr<HistoryJournal::Follower> follower_;
    bool kept_ = false;
    bool lastWhole_ = false;
    Key key_;
    QList<ConnRecord> rows_;
};
