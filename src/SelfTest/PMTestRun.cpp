/*
 * PMTestRun counts passes and failures and hands each formatted line to a LineSink with a flush
 * flag. Titles and check results ask for a flush; notes, skips and raw lines do not. summary
 * reports from the two counters. SelfTestReport builds the banner from the UTC start time and an
 * escaped mutation list, escapes text for one-line fields, splits the mutation names, and supplies
 * the sink that writes to standard output.
 */
#include "SelfTest/PMTestRun.h"

#include "SelfTest/Output.h"
#include "Shared/BlankText.h"

PMTestRun::PMTestRun(LineSink sink) : sink_(std::move(sink)) {}

void PMTestRun::begin(const QString& title)
{
    sink_(QStringLiteral("== ") + title, true);
}

void PMTestRun::check(bool ok, const QString& label)
{
    // Exactly one of the two counters rises per check.
    ++(ok ? passed_ : failed_);
    sink_((ok ? QStringLiteral("PASS  ") : QStringLiteral("FAIL  ")) + label, true);
}

void PMTestRun::note(const QString& text)
{
    sink_(QStringLiteral("      ") + text, false);
}

void PMTestRun::skip(const QString& label, const QString& reason)
{
    // A skip is only a note, so it changes neither counter.
    note(QStringLiteral("SKIP  ") + label + QStringLiteral(" \u2014 ") + reason);
}

void PMTestRun::line(const QString& text)
{
    sink_(text, false);
}

QString PMTestRun::summary() const
{
    if (failed_ > 0)
        return QString::number(failed_) + QStringLiteral(" FAILED, ") + QString::number(passed_) +
               QStringLiteral(" passed");
    return QStringLiteral("ALL ") + QString::number(passed_) + QStringLiteral(" CHECKS PASSED");
}

namespace SelfTestReport {

QString banner(const QDateTime& start, const QString& mutateRaw)
{
    QString line = QStringLiteral("CRVN Portmoor self-test \u2014 ") +
                   start.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    if (!mutateRaw.isEmpty())
        line += QStringLiteral(" \u2014 MUTATION \"") + field(mutateRaw) + QStringLiteral("\": failures are EXPECTED");
    return line;
}

QString field(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto category = c.category();
        if (c == u'\\' || c == u'|')
            out += u'\\' + QString(c);
        else if (category == QChar::Other_Control || category == QChar::Separator_Line ||
                 category == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QSet<QString> mutations(const QString& raw)
{
    QSet<QString> names;
    // Comma-separated, with each name trimmed. Duplicates collapse in the set, so "a, b,a" gives
    // {"a", "b"}.
    for (const QString& piece : raw.split(u',', Qt::SkipEmptyParts)) {
        names.insert(BlankText::trimmed(piece).toString());
    }
    return names;
}

PMTestRun::LineSink standardOutput()
{
    return [](const QString& line, bool flush) {
        VellSelfTest::printLine(line);
        if (flush)
            VellSelfTest::flushOutput();
    };
}

} // namespace SelfTestReport
