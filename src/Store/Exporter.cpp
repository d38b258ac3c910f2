/*
 * Turns store records into CSV text and writes the export files. Each CSV function passes a fixed
 * header and a per-record lambda to csv, which streams the lines through CSV::appendLine into one
 * reserved string. Times pass through iso, which caches the local offset per thread. write
 * replaces a file whole through QSaveFile. everything creates the folder, then builds and writes
 * seven dated files in a fixed order, stopping at the first FileError.
 */
#include "Store/Exporter.h"

#include "Base/VellInfo.h"
#include "Security/SecurityCheck.h"
#include "Shared/TimeRange.h"
#include "Store/CSV.h"
#include "Store/RulesFile.h"
#include "Store/VellStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <cmath>
#include <cstdio>
#include <limits>

namespace Exporter {

namespace {

// The most distant past: 1 January of the year 1, UTC.
constexpr double distantPast = -62135596800.0;
// Passed as the row count to the connections and alerts queries in everything.
constexpr qint64 everyRow = 1000000;

QString number(qint64 n)
{
    return QString::number(n);
}
QString optionalNumber(const std::optional<qint64>& n)
{
    // An absent port becomes an empty cell.
    return n ? number(*n) : QString();
}
QString yesNo(bool b)
{
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

// CSV::file of the header and one row per record, built line by line.
template <class T, class Row>
QString csv(const QStringList& header, const QList<T>& records, Row row)
{
    QString out;
    // Room for typical rows up front: growing a text of hundreds of
    // megabytes step by step copies it again and again.
    out.reserve((records.size() + 1) * 160);
    CSV::appendLine(out, header);
    for (const T& r : records)
        CSV::appendLine(out, row(r));
    return out;
}

QString quotedPath(const QString& path)
{
    // The path in curly double quotes with the platform's separators, for error texts.
    return u'\u201C' + QDir::toNativeSeparators(path) + u'\u201D';
}

} // namespace

QString iso(double time)
{
    // Read once per process, so a zone change while the program runs does not reach later exports.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    // The offset between the zone's two transitions around the time, kept
    // for the next call: an export asks for times close to each other, and
    // asking the zone costs far more than the formatting.
    struct Span {
        qint64 from = 0;
        qint64 to = 0; // the span is [from, to)
        int offset = 0;
    };
    // thread_local, so threads never share the cached span. It starts as the empty [0, 0), so the
    // first call always asks the zone.
    thread_local Span span;
    const qint64 secs = TimeRange::wholeSeconds(time);
    if (secs < span.from || secs >= span.to) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(secs, zone);
        // Without transition data the span is only this one second, so every new second asks the
        // zone again.
        span = {secs, secs + 1, at.offsetFromUtc()};
        if (zone.hasTransitions()) {
            // Asking before at + 1 s also finds a transition exactly at secs, so the span starts
            // at or before secs.
            const QTimeZone::OffsetData before = zone.previousTransition(at.addSecs(1));
            const QTimeZone::OffsetData after = zone.nextTransition(at);
            // An invalid transition means there is none on that side, so the span runs to the
            // qint64 limit.
            span.from = before.atUtc.isValid() ? before.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
            span.to = after.atUtc.isValid() ? after.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        }
    }
    const qint64 local = secs + span.offset;
    // Floor division puts times before 1970 on the previous day: local −1 gives days −1 and second
    // 86399, which prints as 23:59:59.
    const qint64 days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const auto second = int(local - days * 86400);
    const QDate date = QDate(1970, 1, 1).addDays(days);
    // The sign is printed on its own and minutes holds the magnitude: an offset of −19800 s gives
    // 330 minutes, printed as −05:30.
    const int minutes = std::abs(span.offset) / 60;
    // The longest output is 25 characters, because the clamped time keeps the year at four digits.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year(),
                                date.month(), date.day(), second / 3600, second / 60 % 60, second % 60,
                                span.offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    // snprintf returns the length it wrote, so the terminator is not copied.
    return QString::fromLatin1(text, n);
}

QString historyCSV(const QList<ConnRecord>& rows)
{
    return csv({"Day", "App", "App ID / path", "Protocol", "Remote address", "Remote port", "Host name", "Local port",
                "Interface", "First seen", "Last seen", "Bytes in", "Bytes out", "Times seen"},
               rows, [](const ConnRecord& c) -> QStringList {
                   // The field order must match the header above; changing one means changing the
                   // other.
                   return {c.day,
                           c.appName,
                           c.appKey,
                           c.proto.toUpper(),
                           c.remoteIP,
                           optionalNumber(c.remotePort),
                           c.host,
                           optionalNumber(c.localPort),
                           c.iface,
                           iso(c.firstSeen),
                           iso(c.lastSeen),
                           number(c.bytesIn),
                           number(c.bytesOut),
                           number(c.seenCount)};
               });
}

QString appsCSV(const QList<AppRecord>& apps)
{
    return csv({"App", "App ID / path", "Location", "Kind", "Status", "First seen", "Last seen", "Bytes in",
                "Bytes out"},
               apps, [](const AppRecord& a) -> QStringList {
                   return {a.name,
                           a.key,
                           a.path,
                           a.identity().kindText(),
                           AppStatuses::title(a.status),
                           iso(a.firstSeen),
                           iso(a.lastSeen),
                           number(a.bytesIn),
                           number(a.bytesOut)};
               });
}

QString alertsCSV(const QList<VellAlert>& alerts)
{
    return csv({"Time", "Kind", "App", "App ID / path", "Title", "Details", "Destination", "Status"}, alerts,
               [](const VellAlert& a) -> QStringList {
                   return {iso(a.time), AlertKinds::text(a.kind),     a.appName, a.appKey, a.title, a.detail,
                           a.remote,    AlertStatuses::text(a.status)};
               });
}

QString trafficCSV(const QList<TrafficPoint>& points)
{
    return csv({"Minute", "Bytes in", "Bytes out"}, points, [](const TrafficPoint& p) -> QStringList {
        return {iso(p.time), number(p.bytesIn), number(p.bytesOut)};
    });
}

QString rulesCSV(const QList<Rule>& rules)
{
    // Built once per export and captured by reference, not rebuilt for each rule.
    const QString notEnforced = QStringLiteral("no \u2014 ") + VellInfo::blockingPending;
    return csv({"Enabled", "Action", "App", "App ID / path", "Destination", "Port", "Protocol", "Enforced now", "Note",
                "Created"},
               rules, [&notEnforced](const Rule& r) -> QStringList {
                   return {yesNo(r.enabled), RuleActions::title(r.action),
                           r.appName,        r.appKey,
                           r.hostText(),     r.portText(),
                           r.protoText(),    r.isEnforced() ? QStringLiteral("yes") : notEnforced,
                           r.note,           iso(r.created)};
               });
}

QString datedName(const QString& start, double time, const QString& extension)
{
    // Each file of one export is named with the day of the same time, so all of them share one
    // date.
    return start + VellStore::day(time) + extension;
}

void write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Stops at the first failing step, and a short write counts as a failure. Only commit replaces
    // the old file.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return;
    // Read before cancelWriting, which can replace the error string.
    const QString reason = file.errorString();
    file.cancelWriting();
    throw FileError(QStringLiteral("Couldn't write ") + quotedPath(path) + QStringLiteral(": ") + reason);
}

QStringList everything(const VellStore& store, const std::optional<QList<SecurityItem>>& security,
                       const QString& folder, double now)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("Couldn't create the folder ") + quotedPath(folder) + u'.');
    const QDir dir(folder);
    QStringList written;
    // Each file is written and recorded before the next one is built. After a throw, the earlier
    // files stay on disk, but their paths are not returned.
    const auto w = [&](const QString& start, const QString& extension, const QByteArray& bytes) {
        const QString path = dir.filePath(datedName(start, now, extension));
        write(path, bytes);
        written.append(path);
    };
    const QString csvExt = QStringLiteral(".csv");
    w(historyName, csvExt,
      historyCSV(store.connections({}, std::nullopt, std::nullopt, std::nullopt, everyRow)).toUtf8());
    w(QStringLiteral("Portmoor apps "), csvExt, appsCSV(store.apps()).toUtf8());
    w(QStringLiteral("Portmoor alerts "), csvExt, alertsCSV(store.alerts(everyRow, false)).toUtf8());
    // The range runs from year 1 UTC to an hour past now.
    w(QStringLiteral("Portmoor traffic per minute "), csvExt,
      trafficCSV(store.traffic(distantPast, now + 3600, 1)).toUtf8());
    // Same name start as the rules CSV above; only the extension keeps the two files apart.
    w(QStringLiteral("Portmoor rules "), csvExt, rulesCSV(store.rules()).toUtf8());
    RulesFile::File rules;
    // The rules file carries the export time as its own stamp.
    rules.exported = now;
    rules.rules = store.rules();
    w(QStringLiteral("Portmoor rules "), QStringLiteral(".pmrules"), RulesFile::encode(rules));
    // With no items the report is built from an empty list instead of being skipped, so a
    // successful export always writes seven files.
    w(reportName, QStringLiteral(".txt"),
      SecurityCheck::report(security.value_or(QList<SecurityItem>()), now).toUtf8());
    return written;
}

} // namespace Exporter
