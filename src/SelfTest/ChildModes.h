#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class VellStore;

// The hidden command-line modes through which the self-test proves that data
// and settings survive a relaunch: a second copy of the program writes a
// fixed scenario into a database, another reads it back, a third reports the
// preferences; each prints machine-readable lines and ends with a status.
namespace VellSelfTest {

inline const QString childWriteOption = QStringLiteral("--pm-child-write");
inline const QString childReadOption = QStringLiteral("--pm-child-read");
inline const QString childPrefsOption = QStringLiteral("--pm-child-prefs");

// Exit statuses of a child.
inline constexpr int childOK = 0;
inline constexpr int childNoDatabase = 3;     // nothing is printed
inline constexpr int childScenarioFailed = 4; // an "ERROR|" line is printed

// Runs the child mode the argument list asks for (write with its database,
// else prefs, else read with its database) and answers its exit status; none
// when no mode applies. Makes the core application object when a mode runs
// and none exists yet; the caller ends the process with the status.
std::optional<int> handleChild(const QStringList& arguments);

// Builds the relaunch scenario in `store` through a monitor of its own:
// three looks of the test apps Mail, Chat and Game, two rules, and Chat's
// new-app alert decided with allow. Passes on the store's errors.
void writeScenario(VellStore& store);

// The report lines of a store: COUNT (apps, connections, rules, alerts),
// TRAFFIC, one APP line per app in key order, one RULE line per rule, DIGEST.
QStringList childReport(const VellStore& store);
// Prints childReport(store).
void report(const VellStore& store);

// "PREFS|" and the eight preference fields a relaunch must keep.
QString prefsLine();

// Statuses the launcher gives when the child itself gave none.
inline constexpr int childCrashed = 96;
inline constexpr int childTimedOut = 97; // the child was killed
inline constexpr int childNotStarted = 98;
inline constexpr int noOwnExecutable = 99;

struct ChildResult {
    int status = 0;
    QString output; // standard output as UTF-8; empty when not valid UTF-8
};

// How long a child may take before it is killed.
inline constexpr int childTimeoutMs = 120'000;

// Runs a copy of this program with `arguments` and waits for it. The copy is
// this process's own executable, found through the platform.
ChildResult runChild(const QStringList& arguments);
// Makes runChild start `program` instead (empty: back to the own
// executable). For in-process tests, whose own executable has no child modes.
void setChildProgram(const QString& program);
// Runs `program` with `arguments` (standard input and the environment
// inherited, standard error discarded) after writing pending preferences to
// disk so the child reads them. A child that crashes or outlives the
// time-out never reads as success.
ChildResult runProgram(const QString& program, const QStringList& arguments, int timeoutMs = childTimeoutMs);

} // namespace VellSelfTest
