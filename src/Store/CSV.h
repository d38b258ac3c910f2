#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Comma-separated text that opens safely in a spreadsheet: RFC 4180 quoting,
// CR LF after every line, and cells that a spreadsheet would run as a formula
// defused by a leading apostrophe.
namespace CSV {

// The cell as written: guarded, then quoted when it holds a comma, a double
// quote, a line feed or a carriage return.
QString cell(const QString& text);
// The cells joined with ",", without a line end.
QString line(const QStringList& cells);
// Adds the cells' line and its CR LF to `out`: big files are built line by
// line without holding every row's cells at once.
void appendLine(QString& out, const QStringList& cells);
// The header line and one line per row, each ending in CR LF.
QString file(const QStringList& header, const QList<QStringList>& rows);
// The rows of a CSV text. Lines may end in CR LF, LF or CR; a final line end
// adds no row. A guard apostrophe is kept.
QList<QStringList> parse(const QString& text);

} // namespace CSV
