#include "SelfTest/VellSelfTest.h"

#include "Screens/Startup.h"
#include "SelfTest/Groups.h"
#include "SelfTest/Output.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/SelfTestEnvironment.h"
#include "Shared/WallClock.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <memory>

namespace VellSelfTest {

namespace {

GroupSlot built(std::function<void(PMTestRun&, const GroupContext&)> run)
{
    return {{}, std::move(run)};
}

// Groups that only take the run.
GroupSlot plain(void (*group)(PMTestRun&))
{
    return built([group](PMTestRun& run, const GroupContext&) { group(run); });
}

// Groups that keep their files in the run's folder.
GroupSlot withFolder(void (*group)(PMTestRun&, const QString&))
{
    return built([group](PMTestRun& run, const GroupContext& context) { group(run, context.folder); });
}

GroupSlot notBuilt(const QString& title)
{
    return {title, {}};
}

// The self-test draws screens off-screen; without a display it still needs
// the platform layer, so it picks the off-screen one unless told otherwise.
std::unique_ptr<QApplication> application()
{
    if (QCoreApplication::instance())
        return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "Portmoor";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace

void configureKit()
{
    VellSetup::configure();
}

const QList<GroupSlot>& groups()
{
    static const QList<GroupSlot> list{
        plain(parserTests),
        plain(addressTests),
        plain(ruleTests),
        withFolder(alertTests),
        withFolder(relaunchTests),
        withFolder(exportTests),
        plain(securityParserTests),
        built([](PMTestRun& run, const GroupContext& context) {
            liveSecurityTests(run, [&context] { return context.environment.opened(); });
        }),
        built([](PMTestRun& run, const GroupContext& context) {
            firewallAdminTests(run, context.environment.realExecutor());
        }),
        notBuilt(QStringLiteral("Look: themes and zoom")),
        notBuilt(QStringLiteral("Every screen draws (off-screen, no windows)")),
        notBuilt(QStringLiteral("Menu-bar mode: closing the window keeps monitoring running; Quit really quits")),
        withFolder(retentionTests),
        plain(settingsTests),
        notBuilt(QStringLiteral("Live monitor sees a connection this test makes itself")),
        built([](PMTestRun& run, const GroupContext& context) {
            commandSafetyTests(run, [&context] { return context.environment.scripts(); });
        }),
    };
    return list;
}

void runGroups(PMTestRun& run, const GroupContext& context)
{
    for (const GroupSlot& slot : groups()) {
        if (slot.run) {
            slot.run(run, context);
        } else {
            run.begin(slot.missingTitle);
            run.note(QStringLiteral("not part of this build yet: no checks made"));
        }
    }
}

QString makeRunFolder()
{
    const QString temp = QDir::tempPath();
    const QString name = QStringLiteral("pm-selftest-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(temp);
    QDir(temp).mkdir(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir(temp).filePath(name);
}

int run()
{
    const auto app = application();
    const QString mutateRaw = qEnvironmentVariable(SelfTestReport::mutateVariable);
    const SelfTestEnvironment environment(mutateRaw, SelfTestEnvironment::OnExit::keepHooks);

    PMTestRun run(SelfTestReport::standardOutput());
    run.line(SelfTestReport::banner(QDateTime::fromMSecsSinceEpoch(qint64(WallClock::now() * 1000), Qt::UTC), mutateRaw));
    const QString folder = makeRunFolder();
    const SavedPreferences saved;
    configureKit();

    runGroups(run, {folder, environment});

    run.line(run.summary());
    flushOutput();
    saved.restore();
    QDir(folder).removeRecursively();
    return run.failed() == 0 ? 0 : 1;
}

} // namespace VellSelfTest
