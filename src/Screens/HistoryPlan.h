#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the History screen asks the store and shows around the answers,
// worked out without widgets: the periods with their starts and chart
// buckets, the table's row caps and note, and the footer.
namespace HistoryPlan {

// The period values in display order: days, or 0 for everything.
const QList<std::pair<int, QString>>& periods();

// The earliest time the platform's calendar knows (1 January of year 1),
// the lower end of "Everything" where a query needs one.
inline constexpr double distantPast = -62135596800.0;

enum class TimeUnit { minute, hour, day };

struct Period {
    int range = 1;
    // Local midnight of today moved back by (range − 1) × 86400 s; none for
    // everything.
    std::optional<double> start;
    qint64 bucketMinutes = 15;
    TimeUnit unit = TimeUnit::minute;
    // "per 15 minutes", "per 3 hours" or "per day".
    QString bucketText;

    // The start, or the distant past for everything.
    double from() const { return start.value_or(distantPast); }
};
// The values of one period at `now`. Every range below 8 that is not 1
// (everything included) takes 3-hour buckets; longer ones whole days.
Period period(int range, double now);

// Where the chart begins: the period's start, or for everything the earliest
// stored minute, or the last 24 hours when there is none.
double chartStart(const Period& period, std::optional<double> firstMinute, double now);

// The history query's limit, and the rows the table shows of it (fewer while
// pictures are drawn).
inline constexpr qint64 queryLimit = 3000;
inline constexpr int tableRows = 600;
inline constexpr int pictureRows = 14;
int shownRows(bool snapshotMode);
// "Showing the latest 600 of N rows. …" when the query found more than 600,
// whatever the table shows.
std::optional<QString> capNote(qsizetype rows);

// "as long as you like" (0), "1 year" (365), otherwise "N days".
QString retentionText(int days);
QString footer(int historyDays, const QString& databasePath);

inline const QString searchPrompt = QStringLiteral("Search app, host, address, port or protocol");
inline const QString noTraffic = QStringLiteral("No traffic recorded for this period.");
inline const QString noApps = QStringLiteral("No apps recorded for this period.");
inline const QString noRows = QStringLiteral("No history matches.");

} // namespace HistoryPlan
