#include "SelfTest/PMTestRun.h"

#include "SelfTest/Output.h"

PMTestRun::PMTestRun(LineSink sink) : sink_(std::move(sink)) {}

void PMTestRun::begin(const QString& title)
{
    sink_(QStringLiteral("== ") + title, true);
}

void PMTestRun::check(bool ok, const QString& label)
{
    ++(ok ? passed_ : failed_);
    sink_((ok ? QStringLiteral("PASS  ") : QStringLiteral("FAIL  ")) + label, true);
}

void PMTestRun::note(const QString& text)
{
    sink_(QStringLiteral("      ") + text, false);
}

void PMTestRun::skip(const QString& label, const QString& reason)
{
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

namespace {

// Unicode space separators and the tab; line breaks are not blanks here.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QString banner(const QDateTime& start, const QString& mutateRaw)
{
    QString line = QStringLiteral("CRVN Portmoor self-test \u2014 ") +
                   start.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    if (!mutateRaw.isEmpty())
        line += QStringLiteral(" \u2014 MUTATION \"") + mutateRaw + QStringLiteral("\": failures are EXPECTED");
    return line;
}

QSet<QString> mutations(const QString& raw)
{
    QSet<QString> names;
    for (const QString& piece : raw.split(u',', Qt::SkipEmptyParts)) {
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && isBlank(piece.at(from)))
            ++from;
        while (to > from && isBlank(piece.at(to - 1)))
            --to;
        names.insert(piece.mid(from, to - from));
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
