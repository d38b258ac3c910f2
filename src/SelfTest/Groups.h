#pragma once

#include "Security/FirewallAdmin.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class PMTestRun;

// The self-test's groups of checks, each run once by the runner in the
// report's order, each writing its own title lines and checks into the run.
// A group never stops the run: whatever fails only counts.
namespace VellSelfTest {

// Recorded connection-tool and fallback-tool output read by the parsers.
void parserTests(PMTestRun& run);
// Address kinds and ranges, processes turned into apps, registry answers.
void addressTests(PMTestRun& run);
// The rule matcher, rule checking, honest Block rules, the filter policy.
void ruleTests(PMTestRun& run);
// A scenario written by one copy of the program and read back by another;
// its database lives in `folder`.
void relaunchTests(PMTestRun& run, const QString& folder);
// Preference defaults, and every choice seen by a freshly started copy.
void settingsTests(PMTestRun& run);

} // namespace VellSelfTest
