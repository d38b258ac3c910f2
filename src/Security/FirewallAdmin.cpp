/*
 * Turns a firewall change into the firewall tool's command lines, quotes them into one shell line,
 * wraps that in an AppleScript "do shell script … with administrator privileges" and hands the
 * script to the replaceable executor. apply validates first and counts only changes that pass; the
 * result is either output text or a VellError. scriptOutcome reads osascript's exit status and
 * standard error into that same result.
 */
#include "Security/FirewallAdmin.h"

#include "Base/VellRuntime.h"
#include "Platform/AdminScript.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace FirewallAdmin {

namespace {

// Raised only in apply, after validation passes.
int attemptCount = 0;

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

// May be replaced or emptied; apply refuses when it is empty.
Executor executor = runAsAdministrator;

int attempts()
{
    return attemptCount;
}

QList<QStringList> commands(const FirewallChange& change)
{
    using Kind = FirewallChange::Kind;
    const QString& path = change.path();
    switch (change.kind()) {
    case Kind::setFirewall: return {{tool, QStringLiteral("--setglobalstate"), onOff(change.on())}};
    case Kind::setStealth: return {{tool, QStringLiteral("--setstealthmode"), onOff(change.on())}};
    case Kind::setBlockAll: return {{tool, QStringLiteral("--setblockall"), onOff(change.on())}};
    // "--add" runs first so the app is on the list before it is unblocked or blocked; the lines
    // are joined with " && " in shellLine.
    case Kind::allowApp: return {{tool, QStringLiteral("--add"), path}, {tool, QStringLiteral("--unblockapp"), path}};
    case Kind::blockApp: return {{tool, QStringLiteral("--add"), path}, {tool, QStringLiteral("--blockapp"), path}};
    case Kind::removeApp: break;
    }
    // removeApp leaves the switch and gets one "--remove" line.
    return {{tool, QStringLiteral("--remove"), path}};
}

QString shellQuote(const QString& text)
{
    QString inner = text;
    // Example: it's becomes 'it'\''s'.
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

QString shellLine(const FirewallChange& change)
{
    QStringList lines;
    for (const QStringList& command : commands(change)) {
        QStringList words;
        for (const QString& word : command)
            words.append(shellQuote(word));
        lines.append(words.join(u' '));
    }
    return lines.join(QStringLiteral(" && "));
}

QString appleScriptLiteral(const QString& text)
{
    QString inner = text;
    // Backslashes first, so those added before quotes are not doubled again. Example: a"b\c
    // becomes "a\"b\\c".
    inner.replace(u'\\', QStringLiteral("\\\\"));
    inner.replace(u'"', QStringLiteral("\\\""));
    return u'"' + inner + u'"';
}

QString appleScript(const FirewallChange& change)
{
    return QStringLiteral("do shell script ") + appleScriptLiteral(shellLine(change)) +
           QStringLiteral(" with prompt ") +
           appleScriptLiteral(QStringLiteral("CRVN Portmoor wants to change the macOS Firewall: ") + change.title() +
                              u'.') +
           QStringLiteral(" with administrator privileges");
}

void validate(const FirewallChange& change)
{
    if (!change.isAppChange())
        return;
    const QString& path = change.path();
    // An absolute path can never be taken for one of the tool's options.
    if (!path.startsWith(u'/') || path.contains(u'\n') || path.contains(QChar(0)))
        throw VellError::invalid(QStringLiteral("That isn't a valid app location."));
    // Checked only once the form is valid, so the message names a path that passed those checks.
    if (!QFileInfo::exists(path))
        throw VellError::invalid(QStringLiteral("There is no app at ") + path + u'.');
}

Result apply(const FirewallChange& change)
{
    try {
        validate(change);
    } catch (const VellError& error) {
        // The thrown error comes back as the result; nothing is counted or run.
        return error;
    }
    ++attemptCount;
    // Counted already, though nothing runs.
    if (!executor)
        return VellError::refused(QStringLiteral("macOS refused the change."));
    return executor(appleScript(change));
}

Result scriptOutcome(int exitStatus, const QByteArray& output, const QByteArray& error)
{
    // Success: the output with one trailing newline removed.
    if (exitStatus == 0) {
        QString text = QString::fromUtf8(output);
        if (text.endsWith(u'\n'))
            text.chop(1);
        return text;
    }
    // osascript reports "<from>:<to>: execution error: <message> (<number>)".
    static const QRegularExpression report(
        QStringLiteral("^(?:\\d+:\\d+: )?(?:[a-z ]*error: )?(.*?)(?: \\((-?\\d+)\\))?$"));
    // Only the last non-empty line of standard error is matched.
    const QStringList lines = QString::fromUtf8(error).split(u'\n', Qt::SkipEmptyParts);
    const QRegularExpressionMatch m = report.match(lines.isEmpty() ? QString() : lines.last().trimmed());
    // Example: "0:10: execution error: User canceled. (-128)" captures -128 and reads as a cancel.
    if (m.captured(2) == u"-128")
        return VellError::refused(QStringLiteral("Cancelled — nothing was changed."));
    const QString message = m.captured(1).trimmed();
    // Otherwise the message part, e.g. "Not allowed" from "1:2: execution error: Not allowed
    // (-1)"; an empty message gets the general refusal.
    return VellError::refused(message.isEmpty() ? QStringLiteral("macOS refused the change.") : message);
}

Result runAsAdministrator(const QString& script)
{
    // Checked before availability, so a test run never reaches the runner.
    if (VellRuntime::isTesting())
        return VellError::refused(QStringLiteral("Firewall changes are never made while testing."));
    if (!AdminScript::available())
        return VellError::refused(
            QStringLiteral("The macOS Firewall isn't available on this computer, so nothing was changed."));
    const std::optional<AdminScript::Outcome> outcome = AdminScript::run(script);
    // No outcome from the runner is read as a refusal.
    if (!outcome)
        return VellError::refused(QStringLiteral("macOS refused the change."));
    return scriptOutcome(outcome->exitStatus, outcome->output, outcome->error);
}

} // namespace FirewallAdmin
