#pragma once

#include "Security/SecurityItem.h"
#include "Shared/WallClock.h"
#include "Store/Rule.h"
#include "Store/StoreRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

class VellStore;

// A file that could not be written or read. The text names the file and the
// reason, for the user to read.
class FileError : public std::exception {
public:
    explicit FileError(const QString& text) : text_(text), what_(text.toStdString()) {}
    const QString& text() const { return text_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString text_;
    std::string what_;
};

// The recorded data as CSV files, one fixed header and one line per record.
namespace Exporter {

// RFC 3339 in the process's time zone, fixed at first use: whole seconds and
// the offset that applies on that date, "2024-07-02T12:00:00+02:00".
QString iso(double time);

QString historyCSV(const QList<ConnRecord>& rows);
QString appsCSV(const QList<AppRecord>& apps);
QString alertsCSV(const QList<VellAlert>& alerts);
QString trafficCSV(const QList<TrafficPoint>& points);
QString rulesCSV(const QList<Rule>& rules);

// The name starts of the files, followed by the day key and the extension.
inline const QString historyName = QStringLiteral("Portmoor history ");
inline const QString reportName = QStringLiteral("Mac Security Check ");
// The start, VellStore::day of the time, and the extension.
QString datedName(const QString& start, double time, const QString& extension);

// Writes the bytes as the file's whole new content: a complete new file
// replaces the old one, or nothing changes. Throws FileError.
void write(const QString& path, const QByteArray& bytes);

// "Export Everything…": creates the folder (and its parents) and writes the
// history, apps, alerts, traffic-per-minute and rules CSVs, the rules file
// and the Security Check report (from no items when none are given), each
// named with the day of `now`. Answers the seven paths in writing order.
// Throws FileError at the first failure: files written before it stay, later
// ones are not written.
QStringList everything(const VellStore& store, const std::optional<QList<SecurityItem>>& security,
                       const QString& folder, double now = WallClock::now());

} // namespace Exporter
