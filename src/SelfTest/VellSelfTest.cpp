#include "SelfTest/VellSelfTest.h"

#include "Base/VellInfo.h"
#include "Kit/Kit.h"
#include "Look/VellThemes.h"
#include "SelfTest/Groups.h"
#include "SelfTest/Output.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/SelfTestEnvironment.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <memory>

namespace VellSelfTest {

namespace {

// Groups that only take the run.
GroupSlot plain(const QString& title, void (*group)(PMTestRun&))
{
    return {title, [group](PMTestRun& run, const GroupContext&) { group(run); }};
}

// Groups that keep their files in the run's folder.
GroupSlot withFolder(const QString& title, void (*group)(PMTestRun&, const QString&))
{
    return {title, [group](PMTestRun& run, const GroupContext& context) { group(run, context.folder); }};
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
    CRVNKit::install(VellInfo::appName, {}, VellThemes::extras());
    CRVNThemes::setDefaultID(VellThemes::titaniumID);
}

const QList<GroupSlot>& groups()
{
    static const QList<GroupSlot> list{
        plain(QStringLiteral("Connection parser (nettop) on recorded sample output: IPv4, IPv6, UDP, QUIC, "
                             "listening, unusual names"),
              parserTests),
        plain(QStringLiteral("Address kinds and network ranges"), addressTests),
        plain(QStringLiteral("Rule matcher: most specific wins, safer wins ties, ranges, wildcards, ports, protocols"),
              ruleTests),
        withFolder(QStringLiteral("New-app alert fires exactly once per app (learning first, then each new app once, "
                                  "also after a relaunch)"),
                   alertTests),
        withFolder(QStringLiteral("History, rules and decisions survive a real relaunch (two separate processes)"),
                   relaunchTests),
        withFolder(QStringLiteral("Export: CSV files, rules file round-trip, Security report"), exportTests),
        plain(QStringLiteral("Security Check parsers on sample outputs (on, off and odd states)"), securityParserTests),
        {QStringLiteral("Mac Security Check on this Mac (read-only commands only)"),
         [](PMTestRun& run, const GroupContext& context) {
             liveSecurityTests(run, [&context] { return context.environment.opened(); });
         }},
        {QStringLiteral("macOS Firewall changes: commands built correctly, password asked by macOS, nothing ever run "
                        "in tests"),
         [](PMTestRun& run, const GroupContext& context) {
             firewallAdminTests(run, context.environment.realExecutor());
         }},
        notBuilt(QStringLiteral("Look: themes and zoom")),
        notBuilt(QStringLiteral("Every screen draws (off-screen, no windows)")),
        notBuilt(QStringLiteral("Menu-bar mode: closing the window keeps monitoring running; Quit really quits")),
        withFolder(QStringLiteral("History auto-clean: 30 days, 90 days, 1 year, forever \u2014 exact boundaries"),
                   retentionTests),
        plain(QStringLiteral("Settings: sensible defaults, and every choice survives a relaunch"), settingsTests),
        notBuilt(QStringLiteral("Live monitor sees a connection this test makes itself")),
        {QStringLiteral("Safety: only read-only system commands were run"),
         [](PMTestRun& run, const GroupContext& context) {
             commandSafetyTests(run, [&context] { return context.environment.scripts(); });
         }},
    };
    return list;
}

void runGroups(PMTestRun& run, const GroupContext& context)
{
    for (const GroupSlot& slot : groups()) {
        if (slot.run) {
            slot.run(run, context);
        } else {
            run.begin(slot.title);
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
    run.line(SelfTestReport::banner(QDateTime::currentDateTimeUtc(), mutateRaw));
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
