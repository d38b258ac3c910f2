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

// One group of checks; it prints its own titles.
using Group = std::function<void(PMTestRun&, const GroupContext&)>;

// Every group in the report's order.
const QList<Group>& groups();

// The kit set up as at a normal start (VellSetup::configure).
void configureKit();

// Runs every group in order.
void runGroups(PMTestRun& run, const GroupContext& context);

// The run's private folder: "pm-selftest-" and a fresh upper-case UUID in
// the temporary directory, created for the owner only. Its path even when it
// could not be created: the groups that need it then fail their own checks.
QString makeRunFolder();

} // namespace VellSelfTest
