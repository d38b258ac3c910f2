/*
 * Runs the self-test: run() makes the application and environment, prints a banner, creates a
 * private folder, saves preferences and configures the kit, then runs the groups in groups() order
 * and prints the summary. Every group is stored as one function type; plain and withFolder adapt
 * groups that take less than the full context, and lambdas hand other groups a recorder from the
 * environment. Preferences are restored and the folder deleted only after output is flushed.
 */
#include "SelfTest/VellSelfTest.h"

#include "Screens/Startup.h"
#include "SelfTest/Groups.h"
#include "SelfTest/Output.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/SelfTestEnvironment.h"
#include "Shared/WallClock.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

namespace VellSelfTest {

namespace {

// Groups that only take the run.
Group plain(void (*group)(PMTestRun&))
{
    // Ignores the context; the group pointer is copied into the closure.
    return [group](PMTestRun& run, const GroupContext&) { group(run); };
}

// Groups that keep their files in the run's folder.
Group withFolder(void (*group)(PMTestRun&, const QString&))
{
    return [group](PMTestRun& run, const GroupContext& context) { group(run, context.folder); };
}

} // namespace

void configureKit()
{
    VellSetup::configure();
}

const QList<Group>& groups()
{
    static const QList<Group> list{
        plain(parserTests),
        plain(addressTests),
        plain(ruleTests),
        withFolder(alertTests),
        withFolder(relaunchTests),
        withFolder(exportTests),
        plain(securityParserTests),
        [](PMTestRun& run, const GroupContext& context) {
            // The group calls opened() itself when it needs it, so the value is read at that time,
            // not when the group starts.
            liveSecurityTests(run, [&context] { return context.environment.opened(); });
        },
        [](PMTestRun& run, const GroupContext& context) {
            firewallAdminTests(run, context.environment.realExecutor());
        },
        plain(lookAndHelpTests),
        withFolder(renderTests),
        withFolder(lifecycleTests),
        withFolder(retentionTests),
        plain(settingsTests),
        withFolder(liveMonitorTests),
        [](PMTestRun& run, const GroupContext& context) {
            commandSafetyTests(run, [&context] { return context.environment.scripts(); });
        },
    };
    return list;
}

void runGroups(PMTestRun& run, const GroupContext& context)
{
    for (const Group& group : groups())
        group(run, context);
}

QString makeRunFolder()
{
    const QString temp = QDir::tempPath();
    const QString name = QStringLiteral("pm-selftest-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(temp);
    // Owner-only permissions: read, write and search for the owner.
    QDir(temp).mkdir(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir(temp).filePath(name);
}

int run()
{
    const auto app = commandLineApplication();
    const QString mutateRaw = qEnvironmentVariable(SelfTestReport::mutateVariable);
    const SelfTestEnvironment environment(mutateRaw, SelfTestEnvironment::OnExit::keepHooks);

    PMTestRun run(SelfTestReport::standardOutput());
    // WallClock seconds become milliseconds for the UTC banner time, e.g. 1.5 s gives 1,500 ms.
    run.line(SelfTestReport::banner(QDateTime::fromMSecsSinceEpoch(qint64(WallClock::now() * 1000), Qt::UTC),
                                    mutateRaw));
    const QString folder = makeRunFolder();
    const SavedPreferences saved;
    configureKit();

    runGroups(run, {folder, environment});

    run.line(run.summary());
    flushOutput();
    // Preferences the groups changed are put back, then the folder and everything in it is
    // removed.
    saved.restore();
    QDir(folder).removeRecursively();
    // Any failed check makes the process exit with 1.
    return run.failed() == 0 ? 0 : 1;
}

} // namespace VellSelfTest
