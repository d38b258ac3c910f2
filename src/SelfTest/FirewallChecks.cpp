/*
 * Checks that firewall changes become the expected socketfilterfw command lines, are quoted right
 * for the shell and for AppleScript, and are validated before any password prompt, without running
 * any of them. firewallAdminTests also hands one change to FirewallAdmin::apply so the recorder
 * installed for the run has an attempt to count. It then calls the replaced real executor to see
 * it refuse. commandSafetyTests runs last and reads the global command log. It tries two changing
 * commands that must be refused, checks that every started line equals an entry of the read-only
 * allow list, and compares the recorder's scripts with the attempts.
 */
#include "Base/VellRuntime.h"
#include "Capture/VellCommand.h"
#include "Platform/PlatformInfo.h"
#include "Platform/ProcessPath.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"

#include <QCoreApplication>

#include <algorithm>

namespace VellSelfTest {

namespace {

// Two apostrophes, "Best" in double quotes and spaces: every character the
// shell and AppleScript quoting must get right.
const QString awkwardApp = QStringLiteral(R"(/Applications/Rosa's "Best" Owl's Tool.app)");
// Its shell line for blocking it, written out by hand.
const QString awkwardBlockLine = QStringLiteral(
    R"('/usr/libexec/ApplicationFirewall/socketfilterfw' '--add' '/Applications/Rosa'\''s "Best" Owl'\''s Tool.app')"
    R"( && )"
    R"('/usr/libexec/ApplicationFirewall/socketfilterfw' '--blockapp' '/Applications/Rosa'\''s "Best" Owl'\''s Tool.app')");

// The option word of each command, in order.
QStringList options(const FirewallChange& change)
{
    // The word after the tool path in each command; a block change thus reads as add then
    // blockapp.
    QStringList words;
    for (const QStringList& command : FirewallAdmin::commands(change))
        words << command.value(1);
    return words;
}

bool throws(const FirewallChange& change)
{
    try {
        FirewallAdmin::validate(change);
        return false;
    } catch (const VellError&) {
        return true;
    }
}

// An app that surely exists: one macOS installs itself, elsewhere this
// program's own executable.
QString existingApp()
{
    if constexpr (PlatformInfo::isMacOS)
        return QStringLiteral("/System/Applications/Calculator.app");
    // Elsewhere falls back to this process's executable; an empty result fails the validation
    // check below.
    return ProcessPath::executable(qint32(QCoreApplication::applicationPid())).value_or(QString());
}

} // namespace

void firewallAdminTests(PMTestRun& run, const FirewallAdmin::Executor& real)
{
    run.begin(QStringLiteral("macOS Firewall changes: commands built correctly, password asked by macOS, nothing "
                             "ever run in tests"));
    const QString& tool = FirewallAdmin::tool;
    // Block-all is checked only for its last word being on, not for its full command.
    const auto blockAll = FirewallAdmin::commands(FirewallChange::setBlockAll(true));
    run.check(FirewallAdmin::commands(FirewallChange::setFirewall(true)) ==
                      QList<QStringList>{{tool, "--setglobalstate", "on"}} &&
                  FirewallAdmin::commands(FirewallChange::setStealth(false)) ==
                      QList<QStringList>{{tool, "--setstealthmode", "off"}} &&
                  !blockAll.isEmpty() && blockAll.first().value(blockAll.first().size() - 1) == u"on",
              QStringLiteral("on/off commands"));

    const QString app = QStringLiteral("/A.app");
    run.check(options(FirewallChange::blockApp(app)) == QStringList{"--add", "--blockapp"} &&
                  options(FirewallChange::allowApp(app)) == QStringList{"--add", "--unblockapp"} &&
                  options(FirewallChange::removeApp(app)) == QStringList{"--remove"},
              QStringLiteral("per-app commands (add then block / unblock; remove)"));

    // The expected line wraps each word in single quotes and writes each apostrophe as close
    // quote, escaped quote, reopen; double quotes need no escaping inside single quotes.
    run.check(FirewallAdmin::shellLine(FirewallChange::blockApp(awkwardApp)) == awkwardBlockLine,
              QStringLiteral("paths with spaces, apostrophes and quotes are quoted safely for the shell"));

    const QString stealth = FirewallAdmin::appleScript(FirewallChange::setStealth(true));
    run.check(stealth.startsWith(QStringLiteral(
                  R"(do shell script "'/usr/libexec/ApplicationFirewall/socketfilterfw' '--setstealthmode' 'on'")")) &&
                  stealth.endsWith(QStringLiteral("with administrator privileges")) &&
                  stealth.contains(QStringLiteral(R"(with prompt "CRVN Portmoor)")),
              QStringLiteral("AppleScript asks macOS for the administrator password with an CRVN prompt"));
    // Inside the AppleScript string the path's double quotes must appear backslash-escaped.
    run.check(FirewallAdmin::appleScript(FirewallChange::blockApp(awkwardApp)).contains(QStringLiteral(R"(\"Best\")")),
              QStringLiteral("double quotes escaped for AppleScript"));

    const QString existing = existingApp();
    // Both bad paths must throw and the existing one must pass, so a validator that refused
    // everything would fail this check too.
    run.check(throws(FirewallChange::blockApp(QStringLiteral("relative/path"))) &&
                  throws(FirewallChange::blockApp(QStringLiteral("/no/such/app.app"))) && !existing.isEmpty() &&
                  !throws(FirewallChange::blockApp(existing)),
              QStringLiteral("app paths checked before asking for a password"));

    // Handed to the recorder: one attempt for the safety group to count.
    FirewallAdmin::apply(FirewallChange::setStealth(true));

    // Without an executor, an error made by VellError::invalid is checked instead, so the check
    // passes only if its kind is refused.
    const FirewallAdmin::Result refused = real ? real(QStringLiteral(R"(do shell script "echo should-never-run")"))
                                               : FirewallAdmin::Result(
                                                     VellError::invalid(QStringLiteral("no executor")));
    run.check(std::holds_alternative<VellError>(refused) &&
                  std::get<VellError>(refused).kind() == VellError::Kind::refused,
              QStringLiteral("the real executor refuses outright while testing"));
}

void commandSafetyTests(PMTestRun& run, const std::function<QStringList()>& scripts)
{
    run.begin(QStringLiteral("Safety: only read-only system commands were run"));
    // The log length before the two attempts marks where their entries begin.
    const qsizetype before = VellCommand::log().size();
    const auto firewallOff = VellCommand::run(FirewallAdmin::tool, {"--setglobalstate", "off"});
    const auto remove = VellCommand::run(QStringLiteral("/bin/rm"), {"-rf", "/tmp/x"});
    const QStringList after = VellCommand::log();
    // std::min keeps mid from starting past the end if the log got shorter.
    const QStringList added = after.mid(std::min(before, after.size()));
    run.check(!firewallOff && !remove &&
                  std::all_of(added.begin(), added.end(),
                              [](const QString& line) { return line.startsWith(u"REFUSED"); }),
              QStringLiteral("changing commands are refused by the command runner (never started)"));

    QStringList allowed;
    const VellCommand::AllowList& list = VellCommand::readOnlyAllowList();
    // Each allow-list entry becomes the program followed by its arguments, joined by single
    // spaces, the form a log line must equal exactly.
    for (auto it = list.begin(); it != list.end(); ++it)
        for (const QStringList& arguments : it.value())
            allowed << (QStringList{it.key()} + arguments).join(u' ');
    // A note on a run stopped for printing too much follows that run's own line.
    QStringList started;
    // Scans the whole log, not only the new part, so every command of the run is covered.
    for (const QString& line : after)
        if (!line.startsWith(u"REFUSED") && !line.startsWith(VellCommand::tooMuchOutputPrefix))
            started << line;
    // An empty started list fails, so a run that started nothing cannot pass.
    run.check(!started.isEmpty() && std::all_of(started.begin(), started.end(),
                                                [&allowed](const QString& line) { return allowed.contains(line); }),
              QStringLiteral("all ") + QString::number(started.size()) +
                  QStringLiteral(" commands run during the test were read-only ones"));

    // Every change handed to an executor went to the recorder, and the
    // testing switch that makes the real one refuse was on throughout.
    const int attempts = FirewallAdmin::attempts();
    // At least one attempt is expected from the apply call in firewallAdminTests; the recorder's
    // script count must equal the attempts.
    run.check(attempts >= 1 && VellRuntime::isTesting() && scripts().size() == attempts,
              QStringLiteral("firewall changes only ever reached the test recorder (") + QString::number(attempts) +
                  QStringLiteral(" recorded, 0 run)"));
}

} // namespace VellSelfTest
