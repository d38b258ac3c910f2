#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>

// The self-test's tally and the lines of its report. Every line goes through
// one sink: standard output in the program, a list in the unit tests.
class PMTestRun {
public:
    // Receives one report line (without its line feed); `flush` asks for it to
    // reach the reader at once.
    using LineSink = std::function<void(const QString& line, bool flush)>;

    explicit PMTestRun(LineSink sink);

    int passed() const { return passed_; }
    int failed() const { return failed_; }

    // A group's title line: "== " and the title; flushed.
    void begin(const QString& title);
    // One counted check: "PASS  " or "FAIL  " and the label; flushed.
    void check(bool ok, const QString& label);
    // An uncounted note: six spaces and the text.
    void note(const QString& text);
    // The note that stands in for a check this machine cannot make by
    // construction: "SKIP  ", the check's label, " — " and why. Never counted.
    void skip(const QString& label, const QString& reason);
    // Any other line of the report (the banner, the summary), unflushed.
    void line(const QString& text);

    // "ALL <n> CHECKS PASSED", or "<f> FAILED, <p> passed".
    QString summary() const;

private:
    LineSink sink_;
    int passed_ = 0;
    int failed_ = 0;
};

// The report's fixed texts and the reading of the mutation variable.
namespace SelfTestReport {

inline const char* const mutateVariable = "PM_SELFTEST_MUTATE";

// "CRVN Portmoor self-test — <UTC time>Z", followed by the mutation note
// when `mutateRaw` is not empty, with the value written as a field.
QString banner(const QDateTime& start, const QString& mutateRaw);

// An outside text as one field of a report line: it may hold the field
// separator or a line end, and must never forge a field or a line of its
// own. "\\" and "|" are escaped with a backslash, control characters and
// line separators written as "\u" and four hex digits; other texts stay as
// they are.
QString field(const QString& text);

// The names in the variable's value: split at commas, empty pieces dropped,
// spaces and tabs (not line breaks) trimmed from each piece.
QSet<QString> mutations(const QString& raw);

// Standard output through the command-line modes' one writer.
PMTestRun::LineSink standardOutput();

} // namespace SelfTestReport
