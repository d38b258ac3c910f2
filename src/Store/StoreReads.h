#pragma once

#include "Store/SQLiteDB.h"
#include "Store/StoreRecords.h"

#include <QByteArray>
#include <QHash>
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

    // History rows summed per app, by the app's key as stored (UTF-8).
    struct AppBytes {
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
        qint64 rows = 0;
    };
    using AppGroups = QHash<QByteArray, AppBytes>;
    // The `limit` busiest of the groups, named from the apps table, in
    // topApps' order: most bytes first, equal totals by descending key.
    QList<BusyApp> busiest(const AppGroups& groups, qint64 limit) const;

private:
    SQLiteDB& db_;
};
