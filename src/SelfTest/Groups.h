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
// New-app alerts, then rule, block and suspicious alerts on the same
// database, then byte counting and history on another; both in `folder`.
// Leaves the alert database as the shared store.
void alertTests(PMTestRun& run, const QString& folder);
// A scenario written by one copy of the program and read back by another;
// its database lives in `folder`.
void relaunchTests(PMTestRun& run, const QString& folder);
// Export Everything, the CSV rules, the report and the rules file into a
// second database; both databases live in `folder`.
void exportTests(PMTestRun& run, const QString& folder);
// The Security Check's parsers and evaluation on recorded answers.
void securityParserTests(PMTestRun& run);
// The real, read-only Security Check of this machine; `opened` answers the
// links the run's opener recorder has received so far.
void liveSecurityTests(PMTestRun& run, const std::function<QList<QUrl>()>& opened);
// Firewall changes built and quoted right, and handed to the run's recorder;
// `real` is the executor the recorder replaced, which must refuse.
void firewallAdminTests(PMTestRun& run, const FirewallAdmin::Executor& real);
// History retention at its exact boundaries, on stores in `folder`.
void retentionTests(PMTestRun& run, const QString& folder);
// Preference defaults, and every choice seen by a freshly started copy.
void settingsTests(PMTestRun& run);
// Themes, their contrast and the zoom limits; then the help book: its size,
// topics, search, hidden developer notes, honest wording and credits.
void lookAndHelpTests(PMTestRun& run);
// Every screen of the main window and the rule editor drawn off-screen from
// a store in `folder` holding the relaunch scenario; that store stays the
// shared store.
void renderTests(PMTestRun& run, const QString& folder);
// Menu-bar mode with a real monitor and its timer, the menu-bar menu and
// icon, and the login item switched only through a replaced backend; the
// database lives in `folder` and stays the shared store.
void lifecycleTests(PMTestRun& run, const QString& folder);
// A connection the download tool makes to the site named in the settings,
// seen by the real connection tool; its database lives in `folder`. Only a
// note when no site is named (the default).
void liveMonitorTests(PMTestRun& run, const QString& folder);

// Looks back over the whole run: only read-only commands ever started, and
// firewall changes only reached the recorder (`scripts`: what the run's
// script recorder received). Runs last.
void commandSafetyTests(PMTestRun& run, const std::function<QStringList()>& scripts);

} // namespace VellSelfTest
