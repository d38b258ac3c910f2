#pragma once

#include "Platform/ToolPaths.h"
#include "Security/FirewallChange.h"
#include "Shared/VellError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

// Changes the macOS Application Firewall, only ever through one
// administrator-authorised script per change, so macOS asks the user for the
// password first. The read-only command runner is never used for this.
namespace FirewallAdmin {

// Success holds the script's output text; failure what went wrong.
using Result = std::variant<QString, VellError>;
using Executor = std::function<Result(const QString& script)>;

inline const QString tool = QString::fromLatin1(ToolPaths::socketfilterfw);

// Runs the administrator script. Replaceable (the self-test puts a recorder
// here); the default is runAsAdministrator. Touched only from the thread that
// applies changes.
extern Executor executor;

// How many changes passed validation and were handed to the executor since
// the process started.
int attempts();

// The firewall tool's command lines for a change, each starting with `tool`.
QList<QStringList> commands(const FirewallChange& change);
// One word for a POSIX shell: single-quoted, each ' written as '\''.
QString shellQuote(const QString& text);
// Every word quoted; the command lines joined with " && ", so a failing
// "--add" stops the command after it.
QString shellLine(const FirewallChange& change);
// An AppleScript string literal: backslashes doubled first, then every double
// quote escaped.
QString appleScriptLiteral(const QString& text);
// "do shell script" of the shell line, with a prompt naming the change, "with
// administrator privileges".
QString appleScript(const FirewallChange& change);

// Checks an app change's path before any password is asked for; throws
// VellError::invalid. Switch changes always pass.
void validate(const FirewallChange& change);

// Validates, counts the attempt, builds the script and hands it to the
// executor; blocks until the script has finished, password prompt included.
Result apply(const FirewallChange& change);

// The production executor. While testing it refuses and runs nothing. On a
// Mac it runs the script with /usr/bin/osascript (the script is one argument;
// no shell is involved) and waits; elsewhere there is no macOS Firewall and it
// refuses without running anything or asking for other rights.
Result runAsAdministrator(const QString& script);

// How a finished osascript run reads: its exit status, standard output and
// standard error. Error -128 is the user cancelling the password prompt.
Result scriptOutcome(int exitStatus, const QByteArray& output, const QByteArray& error);

} // namespace FirewallAdmin
