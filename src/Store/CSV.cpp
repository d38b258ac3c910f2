/*
 * Writes and reads comma-separated text. Every writer goes through appendCell, which first decides
 * on the formula guard and then on RFC 4180 quoting; appendCells joins cells with commas, and
 * appendLine adds CR LF. parse is a single pass over the characters that tracks whether it is
 * inside quotes and builds each row cell by cell.
 */
#include "Store/CSV.h"

#include "Platform/Posix.h"

#include <QByteArray>

namespace CSV {

namespace {

bool needsGuard(const QString& text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'@':
    case u'\t':
    // A leading carriage return is read as a formula by some spreadsheets too.
    case u'\r': return true;
    // A minus sign counts as a formula start unless Posix::isCNumber accepts the cell's UTF-8, so
    // negative numbers stay numbers in the sheet.
    case u'-': return !Posix::isCNumber(text.toUtf8());
    default: return false;
    }
}

bool needsQuotes(const QString& text)
{
    for (const QChar c : text) {
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

void appendCell(QString& out, const QString& text)
{
    const bool guard = needsGuard(text);
    if (!needsQuotes(text)) {
        if (guard)
            out += u'\'';
        out += text;
        return;
    }
    out += u'"';
    // The apostrophe goes inside the quotes, so it is still the first character read: =a,b is
    // written as "'=a,b".
    if (guard)
        out += u'\'';
    for (const QChar c : text) {
        // RFC 4180 escapes a quote by doubling it: a"b is written as "a""b".
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

void appendCells(QString& out, const QStringList& cells)
{
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += u',';
        appendCell(out, cells[i]);
    }
}

} // namespace

QString cell(const QString& text)
{
    QString out;
    appendCell(out, text);
    return out;
}

QString line(const QStringList& cells)
{
    QString out;
    appendCells(out, cells);
    return out;
}

void appendLine(QString& out, const QStringList& cells)
{
    appendCells(out, cells);
    out += QLatin1String("\r\n");
}

QString file(const QStringList& header, const QList<QStringList>& rows)
{
    QString out;
    appendLine(out, header);
    for (const QStringList& row : rows)
        appendLine(out, row);
    return out;
}

QList<QStringList> parse(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString current;
    bool quoted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != u'"') {
                current += c;
            } else if (i + 1 < n && text[i + 1] == u'"') {
                current += u'"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        switch (c.unicode()) {
        // A quote outside quoting starts quoting, even in the middle of a cell, and the quote
        // itself is dropped.
        case u'"': quoted = true; break;
        case u',':
            row.append(current);
            current.clear();
            break;
        case u'\r':
            // CR LF counts as one line end; a lone CR also ends a line.
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            Q_FALLTHROUGH();
        case u'\n':
            row.append(current);
            current.clear();
            rows.append(row);
            row.clear();
            break;
        default: current += c;
        }
    }
    // After a final line end both are empty, so no extra row is added. An empty text gives no
    // rows, and so does a last line holding only "".
    if (!current.isEmpty() || !row.isEmpty()) {
        row.append(current);
        rows.append(row);
    }
    return rows;
}

} // namespace CSV
