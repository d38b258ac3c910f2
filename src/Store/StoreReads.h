#pragma once

#include "Store/SQLiteDB.h"
#include "Store/StoreRecords.h"

#include <QList>
#include <QString>

#include <optional>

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

private:
    SQLiteDB& db_;
};
