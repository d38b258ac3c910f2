#pragma once

#include "Store/Rule.h"
#include "Store/StoreRecords.h"

#include <QList>
#include <QString>

#include <utility>

// What the Apps screen shows of the apps table: the status segments, which
// apps pass the segment and the search, how many rows are drawn and the
// texts and buttons of a row. Plain functions of their inputs.
namespace AppsFilter {

// Of the apps that pass, only this many are drawn (the most recently seen).
inline constexpr int drawnCap = 500;

// The segments as (value, label): "All " and the number of stored apps, then
// the statuses New, Suspicious, Allowed and Already here.
QList<std::pair<QString, QString>> segments(qint64 appCount);

// Whether the app's status is the segment's ("all" takes every app) and the
// lower-cased name, a space and the key hold the lower-cased search as one
// piece (no trimming, no splitting into words, no pattern).
bool passes(const AppRecord& app, const QString& filter, const QString& search);
// The apps that pass, in the store's order, at most drawnCap of them.
QList<AppRecord> apply(const QList<AppRecord>& apps, const QString& filter, const QString& search);

// The list's text when no app passes.
QString emptyText(qint64 storedApps);
// "App", "Program" or "Part of macOS", then " · " and the bundle identifier
// when there is one.
QString kindLine(const AppRecord& app);
// The status title in capitals, as the pill shows it.
QString pillText(AppStatus status);
// "12 KB / 3 KB"
QString totals(const AppRecord& app);

// Which of the row's buttons show.
struct Buttons {
    bool allow = false;
    bool suspicious = false;
    bool rule = true;
    friend bool operator==(const Buttons&, const Buttons&) = default;
};
Buttons buttons(AppStatus status);
// The rule "Rule…" proposes: the app anywhere, any port and protocol, alert.
Rule ruleFor(const AppRecord& app);

// The explanation under the list.
QString footnote();

} // namespace AppsFilter
