#pragma once

#include <QList>
#include <QString>

#include <functional>

class PMTestRun;
class SelfTestEnvironment;

namespace VellSelfTest {

inline const QString selfTestOption = QStringLiteral("--selftest");

// Runs the built-in self-test and prints its report on standard output; 0
// when every check passed, otherwise 1. Makes the application object (on
// the off-screen platform unless another one is asked for) when none exists.
int run();

// What a group may use besides the run: the run's private folder and the
// recorders of the environment.
struct GroupContext {
    QString folder;
    const SelfTestEnvironment& environment;
};

// One place in the report's fixed order of groups. A built group prints its
// own titles; a group this build does not have yet is its first title, and
// the runner says so under it instead of checking anything.
struct GroupSlot {
    QString missingTitle;                                      // only for a group not built
    std::function<void(PMTestRun&, const GroupContext&)> run;  // empty when not built
};

// Every group in the report's order.
const QList<GroupSlot>& groups();

// The kit set up as at a normal start (VellSetup::configure).
void configureKit();

// Runs every group in order.
void runGroups(PMTestRun& run, const GroupContext& context);

// The run's private folder: "pm-selftest-" and a fresh upper-case UUID in
// the temporary directory, created for the owner only. Its path even when it
// could not be created: the groups that need it then fail their own checks.
QString makeRunFolder();

} // namespace VellSelfTest
