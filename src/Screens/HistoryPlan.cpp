/*
 * Works out the History screen's period boundaries, chart bucket sizes, row limits and explanatory
 * texts from plain numbers. period() turns a day count into a start time and a bucket size.
 * chartStart falls back to the earliest stored minute or the last day when the period has no
 * start. The remaining functions map counts to text.
 */
#include "Screens/HistoryPlan.h"

#include <QDateTime>

const QList<std::pair<int, QString>>& HistoryPlan::periods()
{
    static const QList<std::pair<int, QString>> list{{1, QStringLiteral("Today")},
                                                     {7, QStringLiteral("7 days")},
                                                     {30, QStringLiteral("30 days")},
                                                     {0, QStringLiteral("Everything")}};
    return list;
}

HistoryPlan::Period HistoryPlan::period(int range, double now)
{
    Period p;
    p.range = range;
    if (range != 0) {
        // Whole days of 86400 s back from local midnight: across a change of
        // daylight saving time the start is an hour off midnight.
        const QDate today = QDateTime::fromMSecsSinceEpoch(qint64(now * 1000)).date();
        const double midnight = double(today.startOfDay().toMSecsSinceEpoch()) / 1000.0;
        p.start = midnight - double(range - 1) * 86400.0;
    }
    if (range == 1) {
        p.bucketMinutes = 15;
        p.unit = TimeUnit::minute;
        p.bucketText = QStringLiteral("per 15 minutes");
    } else if (range < 8) {
        p.bucketMinutes = 180;
        p.unit = TimeUnit::hour;
        p.bucketText = QStringLiteral("per 3 hours");
    } else {
        p.bucketMinutes = 1440;
        p.unit = TimeUnit::day;
        p.bucketText = QStringLiteral("per day");
    }
    return p;
}

double HistoryPlan::chartStart(const Period& period, std::optional<double> firstMinute, double now)
{
    if (period.start)
        return *period.start;
    // "Everything" with no stored minute shows the 86400 s before now.
    return firstMinute.value_or(now - 86400.0);
}

int HistoryPlan::shownRows(bool snapshotMode)
{
    return snapshotMode ? pictureRows : tableRows;
}

std::optional<QString> HistoryPlan::capNote(qsizetype rows)
{
    // With 600 rows there is no note; with 601 it reads "Showing the latest 600 of 601 rows…".
    if (rows <= tableRows)
        return std::nullopt;
    return QStringLiteral("Showing the latest %1 of %2 rows. Search or export to see more.").arg(tableRows).arg(rows);
}

QString HistoryPlan::retentionText(int days)
{
    if (days == 0)
        return QStringLiteral("as long as you like");
    // Only exactly 365 becomes "1 year"; 730 reads "730 days".
    if (days == 365)
        return QStringLiteral("1 year");
    return QStringLiteral("%1 days").arg(days);
}

QString HistoryPlan::footer(int historyDays, const QString& databasePath)
{
    return QStringLiteral("History keeps one row per app, destination and day, with the bytes added up, for ") +
           retentionText(historyDays) + QStringLiteral(" (Settings). It stays on this Mac (") + databasePath +
           QStringLiteral(").");
}
