#include "Store/Exporter.h"

#include "Security/SecurityCheck.h"
#include "Shared/VellInfo.h"
#include "Store/CSV.h"
#include "Store/RulesFile.h"
#include "Store/VellStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <cmath>

namespace Exporter {

namespace {

// Date.distantPast of the platform: 1 January of the year 1, UTC.
constexpr double distantPast = -62135596800.0;
constexpr qint64 everyRow = 1000000;

QString number(qint64 n) { return QString::number(n); }
QString optionalNumber(const std::optional<qint64>& n) { return n ? number(*n) : QString(); }
QString yesNo(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); }

template <class T, class Row>
QString csv(const QStringList& header, const QList<T>& records, Row row)
{
    QList<QStringList> rows;
    rows.reserve(records.size());
    for (const T& r : records)
        rows.append(row(r));
    return CSV::file(header, rows);
}

QString quotedPath(const QString& path) { return u'\u201C' + QDir::toNativeSeparators(path) + u'\u201D'; }

} // namespace

QString iso(double time)
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(std::floor(time)), zone);
    const int offset = at.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString historyCSV(const QList<ConnRecord>& rows)
{
    return csv({"Day", "App", "App ID / path", "Protocol", "Remote address", "Remote port", "Host name", "Local port",
                "Interface", "First seen", "Last seen", "Bytes in", "Bytes out", "Times seen"},
               rows, [](const ConnRecord& c) -> QStringList {
                   return {c.day, c.appName, c.appKey, c.proto.toUpper(), c.remoteIP, optionalNumber(c.remotePort),
                           c.host, optionalNumber(c.localPort), c.iface, iso(c.firstSeen), iso(c.lastSeen),
                           number(c.bytesIn), number(c.bytesOut), number(c.seenCount)};
               });
}

QString appsCSV(const QList<AppRecord>& apps)
{
    return csv({"App", "App ID / path", "Location", "Kind", "Status", "First seen", "Last seen", "Bytes in",
                "Bytes out"},
               apps, [](const AppRecord& a) -> QStringList {
                   return {a.name, a.key, a.path, a.identity().kindText(), AppStatuses::title(a.status),
                           iso(a.firstSeen), iso(a.lastSeen), number(a.bytesIn), number(a.bytesOut)};
               });
}

QString alertsCSV(const QList<VellAlert>& alerts)
{
    return csv({"Time", "Kind", "App", "App ID / path", "Title", "Details", "Destination", "Status"}, alerts,
               [](const VellAlert& a) -> QStringList {
                   return {iso(a.time), AlertKinds::text(a.kind), a.appName, a.appKey, a.title, a.detail, a.remote,
                           AlertStatuses::text(a.status)};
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
    const QString notEnforced = QStringLiteral("no \u2014 ") + VellInfo::blockingPending;
    return csv({"Enabled", "Action", "App", "App ID / path", "Destination", "Port", "Protocol", "Enforced now", "Note",
                "Created"},
               rules, [&notEnforced](const Rule& r) -> QStringList {
                   return {yesNo(r.enabled), RuleActions::title(r.action), r.appName, r.appKey, r.hostText(),
                           r.portText(), r.protoText(), r.isEnforced() ? QStringLiteral("yes") : notEnforced, r.note,
                           iso(r.created)};
               });
}

QString datedName(const QString& start, double time, const QString& extension)
{
    return start + VellStore::day(time) + extension;
}

void write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return;
    const QString reason = file.errorString();
    file.cancelWriting();
    throw FileError(QStringLiteral("Couldn't write ") + quotedPath(path) + QStringLiteral(": ") + reason);
}

QStringList everything(const VellStore& store, const std::optional<QList<SecurityItem>>& security,
                       const QString& folder, double now)
{
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("Couldn't create the folder ") + quotedPath(folder) + u'.');
    const QDir dir(folder);
    QStringList written;
    const auto w = [&](const QString& start, const QString& extension, const QByteArray& bytes) {
        const QString path = dir.filePath(datedName(start, now, extension));
        write(path, bytes);
        written.append(path);
    };
    const QString csvExt = QStringLiteral(".csv");
    w(historyName, csvExt, historyCSV(store.connections({}, std::nullopt, std::nullopt, std::nullopt, everyRow)).toUtf8());
    w(QStringLiteral("Portmoor apps "), csvExt, appsCSV(store.apps()).toUtf8());
    w(QStringLiteral("Portmoor alerts "), csvExt, alertsCSV(store.alerts(everyRow, false)).toUtf8());
    w(QStringLiteral("Portmoor traffic per minute "), csvExt, trafficCSV(store.traffic(distantPast, now + 3600, 1)).toUtf8());
    w(QStringLiteral("Portmoor rules "), csvExt, rulesCSV(store.rules()).toUtf8());
    RulesFile::File rules;
    rules.exported = now;
    rules.rules = store.rules();
    w(QStringLiteral("Portmoor rules "), QStringLiteral(".pmrules"), RulesFile::encode(rules));
    w(reportName, QStringLiteral(".txt"), SecurityCheck::report(security.value_or(QList<SecurityItem>()), now).toUtf8());
    return written;
}

} // namespace Exporter
