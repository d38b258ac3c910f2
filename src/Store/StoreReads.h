#pragma once

#include "Store/ByteSums.h"
#include "Store/SQLiteDB.h"
#include "Store/StoreRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The history reads behind the History screen, over any connection to a
// store's file: the store's own (VellStore answers them through this), or
// the separate read-only one of a StoreReader on its thread. Like every
// store read they never fail: a database error answers an empty list or none.
class StoreReads {
public:
    explicit StoreReads(SQLiteDB& db) : db_(db) {}

    // See VellStore for what each answers.
    QList<ConnRecord> connections(const QString& search, std::optional<double> from, std::optional<double> to,
                                  const std::optional<QString>& appKey, qint64 limit) const;
    QList<TrafficPoint> traffic(double from, double to, qint64 bucketMinutes) const;
    std::optional<double> firstTrafficMinute(double to) const;
    QList<BusyApp> topApps(double from, double to, qint64 limit) const;

    // History rows summed per app, by the app's key as stored (UTF-8). The
    // sums are exact (see ByteSums).
    struct AppBytes {
        ByteSums::Sum bytesIn = 0;
        ByteSums::Sum bytesOut = 0;
        qint64 rows = 0;
    };
    using AppGroups = QHash<QByteArray, AppBytes>;
    // Adds one history row, read as (app_key, bytes_in, bytes_out, …), to
    // its app's group, the counts read by ByteSums::storedCount.
    static void addRow(AppGroups& groups, sqlite3_stmt* row);
    // The sums topApps(from, to, …) ranks: of the rows last seen at or after
    // `from` and first seen at or before `to`, by the store's rule for times
    // (see VellStore).
    AppGroups appGroups(double from, double to) const;
    // The `limit` busiest of the groups, named from the apps table, in
    // topApps' order: most bytes first, equal totals by descending key; the
    // sums shown stop at the 64-bit limits.
    QList<BusyApp> busiest(const AppGroups& groups, qint64 limit) const;

    // The connection's failed statements so far (see SQLiteDB::failures):
    // a read stopped halfway, or failed, answers less than it should.
    int failures() const { return db_.failures(); }
    // The number of the newest followed history write the snapshot holds
    // (see HistoryJournal); 0 before the first, and for a stored number that
    // HistoryJournal::seqOf does not take. The store's own journal goes on
    // from what this answers when the store opens, so the writer and the
    // readers read the same number.
    qint64 historySeq() const;
    // The latest last-seen time of any history row (of those last seen at a
    // real time, see StoredTimes), and the latest traffic minute (none in an
    // empty table).
    std::optional<double> latestLastSeen() const;
    std::optional<qint64> latestMinute() const;
    // Runs `read` inside one read transaction, so that all it reads comes
    // from one snapshot of the file (within a transaction already open, in
    // that one).
    template <class F>
    auto inSnapshot(F&& read) const
    {
        const bool own = begin();
        try {
            auto result = read();
            end(own, true);
            return result;
        } catch (...) {
            end(own, false);
            throw;
        }
    }

    // inSnapshot for a reader that keeps its answer between reads: a read
    // that failed, or stopped halfway, answered less than there is, so it
    // sets `kept` false and the next one reads whole.
    template <class F>
    auto keeping(bool& kept, F&& read) const
    {
        const int before = failures();
        try {
            auto result = inSnapshot(std::forward<F>(read));
            if (failures() != before)
                kept = false;
            return result;
        } catch (...) {
            kept = false;
            throw;
        }
    }

private:
    bool begin() const;
    void end(bool own, bool ok) const;

    SQLiteDB& db_;
};
