/*
 * Keeps per-app byte and row sums over connections through db_, for a window of fixed length
 * ending at `to`. top() folds in or out only the slice between the old and new window start, and
 * wrote() adjusts the sums for each row write. removedBefore and any exception drop the sums, so
 * the next top() reads the window whole. firstSeenBound_ tracks the latest first seen counted; an
 * end before it is answered by reads.topApps.
 */
#include "Store/RecentBusiest.h"

#include "Store/StoredTimes.h"

#include <sqlite3.h>

#include <algorithm>

QList<BusyApp> RecentBusiest::top(double length, double to, qint64 limit)
{
    const double from = to - length;
    try {
        // A new length or nothing kept: every row last seen from the window start on is summed.
        if (!kept_ || length != length_) {
            forget();
            fold(from, std::nullopt, 1);
            kept_ = true;
            length_ = length;
        } else if (from > from_) {
            fold(from_, from, -1);
        } else if (from < from_) {
            fold(from, from_, 1);
        }
        from_ = from;
        const StoreReads reads(db_);
        // The sums hold rows by last seen only; when `to` lies before a counted first seen, some
        // counted rows began after the end, so the answer is read from the table.
        if (to < firstSeenBound_)
            return reads.topApps(from, to, limit);
        return reads.busiest(groups_, limit);
    } catch (...) {
        forget();
        return {};
    }
}

void RecentBusiest::fold(double from, std::optional<double> until, int sign)
{
    // The rows through conn_last, summed per app here: SUM fails on a sum
    // past the 64-bit range. A last seen that is no real time is long past,
    // in no period (see StoredTimes); a range with an end holds none.
    SQLArgs args{from};
    QString sql = QStringLiteral("SELECT app_key, bytes_in, bytes_out, first_seen FROM connections WHERE ");
    if (until) {
        sql += QStringLiteral("last_seen >= ? AND last_seen < ?");
        args.emplace_back(*until);
    } else {
        sql += StoredTimes::atOrAfter(QStringLiteral("last_seen"));
    }
    StoreReads::AppGroups passed;
    db_.each(sql, args, [&](sqlite3_stmt* row) {
        StoreReads::addRow(passed, row);
        // Only added rows raise the bound; subtracting never lowers it, so it only grows until
        // forget().
        if (sign > 0)
            firstSeenBound_ = std::max(firstSeenBound_, StoredTimes::storedTime(row, 3));
    });
    for (auto it = passed.cbegin(); it != passed.cend(); ++it)
        add(it.key(), *it, sign);
}

void RecentBusiest::add(const QByteArray& key, const StoreReads::AppBytes& bytes, int sign)
{
    auto group = groups_.find(key);
    if (group == groups_.end())
        group = groups_.insert(key, {});
    group->bytesIn += sign * bytes.bytesIn;
    group->bytesOut += sign * bytes.bytesOut;
    group->rows += sign * bytes.rows;
    // A group whose row count falls to zero or below is removed, so it is no longer ranked.
    if (group->rows <= 0)
        groups_.erase(group);
}

void RecentBusiest::wrote(const QString& appKey, const std::optional<Row>& before, double at, double now,
                          qint64 bytesIn, qint64 bytesOut)
{
    if (!kept_)
        return;
    const QByteArray key = appKey.toUtf8();
    // The row's old sums leave the totals when its old last seen lay in the window.
    if (before && before->lastSeen >= from_)
        add(key, {before->bytesIn, before->bytesOut, 1}, -1);
    const double lastSeen = before ? StoredTimes::lastSeenAfter(before->lastSeen, at, now) : at;
    if (lastSeen >= from_) {
        const Row& was = before.value_or(Row{});
        // A new row starts from zero sums; ByteSums::plus adds the write's bytes to the old
        // totals.
        add(key, {ByteSums::plus(was.bytesIn, bytesIn), ByteSums::plus(was.bytesOut, bytesOut), 1}, 1);
    }
    // The row's first seen as the write leaves it; a new row's is the write's.
    firstSeenBound_ = std::max(firstSeenBound_, before ? StoredTimes::firstSeenAfter(before->firstSeen, at, now) : at);
}

void RecentBusiest::removedBefore(double time)
{
    // Rows removed before a time inside the window change its sums, which only a whole read
    // restores; a removal wholly before the window touches none.
    if (kept_ && time > from_)
        forget();
}

void RecentBusiest::forget()
{
    kept_ = false;
    groups_.clear();
    // Negative infinity: no end lies before it until a row is counted.
    firstSeenBound_ = -std::numeric_limits<double>::infinity();
}
