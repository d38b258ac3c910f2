/*
 * Tests how a firewall change turns into socketfilterfw commands, then into a shell line with
 * every word quoted, then into an AppleScript that asks for an administrator password, and how
 * osascript's answer becomes a result. readLiteral and parseScript read a generated script back
 * the way AppleScript would, so paths full of quotes and backslashes can be shown to stay inside
 * their literals. One test runs the generated shell line under /bin/sh with the tool swapped for a
 * recorder script and compares every argument byte for byte. Other tests cover path checks, the
 * replaceable executor, refusals while testing or away from macOS, and the command runner's
 * refusal of changing commands.
 */
#include "Security/FirewallAdmin.h"
#include "Base/VellRuntime.h"
#include "Capture/VellCommand.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The tool path that every generated command starts with, and that the shell test swaps for its
// recorder.
const QString fw = "/usr/libexec/ApplicationFirewall/socketfilterfw";
// Two apostrophes, "Best" in double quotes, and blanks.
const QString trickyApp = R"(/Applications/Bob's "Best" Mom's Tool.app)";

QString errorText(const FirewallAdmin::Result& r)
{
    // A success result reads as "<success>", so comparisons against an error message still print
    // something readable.
    const VellError* e = std::get_if<VellError>(&r);
    return e ? e->text() : QString("<success>");
}

// Reads one AppleScript string literal starting at `pos`, as AppleScript
// would: a backslash takes the next character as it is, an unescaped double
// quote ends it. None when the text is not such a literal.
std::optional<QString> readLiteral(const QString& s, qsizetype& pos)
{
    // The literal must start exactly at pos with a double quote; otherwise nothing is read and pos
    // is left where it was.
    if (pos >= s.size() || s[pos] != u'"')
        return std::nullopt;
    QString out;
    for (++pos; pos < s.size(); ++pos) {
        if (s[pos] == u'\\') {
            if (++pos == s.size() || (s[pos] != u'\\' && s[pos] != u'"'))
                return std::nullopt;
            out += s[pos];
        } else if (s[pos] == u'"') {
            // pos moves past the closing quote, so the caller carries on right after the literal.
            ++pos;
            return out;
        } else {
            out += s[pos];
        }
    }
    // The text ran out before any closing quote was found.
    return std::nullopt;
}

struct ScriptParts {
    QString shellLine;
    QString prompt;
};

// Splits an administrator script into its two literals; fails the test when
// anything else than the expected words surrounds them.
std::optional<ScriptParts> parseScript(const QString& script)
{
    // expect moves pos forward only when the whole word matches at pos.
    const auto expect = [&](qsizetype& pos, const QString& word) {
        if (script.mid(pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    };
    qsizetype pos = 0;
    ScriptParts parts;
    if (!expect(pos, "do shell script "))
        return std::nullopt;
    auto line = readLiteral(script, pos);
    if (!line || !expect(pos, " with prompt "))
        return std::nullopt;
    auto prompt = readLiteral(script, pos);
    // Requiring pos to reach the end of the script means nothing may follow the final words.
    if (!prompt || !expect(pos, " with administrator privileges") || pos != script.size())
        return std::nullopt;
    return ScriptParts{*line, *prompt};
}

} // namespace

TEST(FirewallAdminTest, ChangesBecomeToolCommandsAndTitles)
{
    struct Case {
        FirewallChange change;
        QList<QStringList> commands;
        QString title;
    };
    const QString app = "/Applications/My App.app";
    const std::vector<Case> cases{
        {FirewallChange::setFirewall(true), {{fw, "--setglobalstate", "on"}}, "Turn the macOS Firewall on"},
        {FirewallChange::setFirewall(false), {{fw, "--setglobalstate", "off"}}, "Turn the macOS Firewall off"},
        {FirewallChange::setStealth(true), {{fw, "--setstealthmode", "on"}}, "Turn stealth mode on"},
        {FirewallChange::setStealth(false), {{fw, "--setstealthmode", "off"}}, "Turn stealth mode off"},
        {FirewallChange::setBlockAll(true), {{fw, "--setblockall", "on"}}, "Block all incoming connections"},
        {FirewallChange::setBlockAll(false), {{fw, "--setblockall", "off"}}, "Stop blocking all incoming connections"},
        {FirewallChange::allowApp(app),
         {{fw, "--add", app}, {fw, "--unblockapp", app}},
         "Allow incoming connections to My App.app"},
        {FirewallChange::blockApp(app + "/"),
         {{fw, "--add", app + "/"}, {fw, "--blockapp", app + "/"}},
         "Block incoming connections to My App.app"},
        {FirewallChange::removeApp("/usr/sbin/smbd"),
         {{fw, "--remove", "/usr/sbin/smbd"}},
         "Remove smbd from the firewall list"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirewallAdmin::commands(c.change), c.commands) << c.title.toStdString();
        EXPECT_EQ(c.change.title(), c.title);
    }
    EXPECT_EQ(FirewallAdmin::tool, fw);
    // Changes compare equal only when their kind and their value both match.
    EXPECT_EQ(FirewallChange::allowApp("/a"), FirewallChange::allowApp("/a"));
    EXPECT_NE(FirewallChange::allowApp("/a"), FirewallChange::blockApp("/a"));
    EXPECT_NE(FirewallChange::setStealth(true), FirewallChange::setStealth(false));
}

TEST(FirewallAdminTest, ShellLineQuotesEveryWord)
{
    // An empty word becomes '' so it still reaches the tool as one argument.
    EXPECT_EQ(FirewallAdmin::shellQuote(""), "''");
    EXPECT_EQ(FirewallAdmin::shellQuote("a b"), "'a b'");
    EXPECT_EQ(FirewallAdmin::shellLine(FirewallChange::setFirewall(true)),
              "'/usr/libexec/ApplicationFirewall/socketfilterfw' '--setglobalstate' 'on'");
    // Each apostrophe becomes '\'' (close the quote, an escaped apostrophe, reopen the quote);
    // double quotes and blanks need nothing inside single quotes.
    const QString quotedApp = R"('/Applications/Bob'\''s "Best" Mom'\''s Tool.app')";
    // The two commands are joined with &&, so in the shell --blockapp runs only if --add
    // succeeded.
    EXPECT_EQ(FirewallAdmin::shellLine(FirewallChange::blockApp(trickyApp)),
              "'" + fw + "' '--add' " + quotedApp + " && '" + fw + "' '--blockapp' " + quotedApp);
}

TEST(FirewallAdminTest, AppleScriptAsksForThePasswordWithANamedPrompt)
{
    // Each backslash and each double quote gets a backslash in front, and the result is wrapped in
    // double quotes.
    EXPECT_EQ(FirewallAdmin::appleScriptLiteral("\\\""), R"("\\\"")");
    EXPECT_EQ(FirewallAdmin::appleScriptLiteral(""), "\"\"");

    const QString stealth = FirewallAdmin::appleScript(FirewallChange::setStealth(true));
    EXPECT_TRUE(stealth.startsWith(
        R"(do shell script "'/usr/libexec/ApplicationFirewall/socketfilterfw' '--setstealthmode' 'on'" with prompt "CRVN Portmoor)"));
    EXPECT_TRUE(stealth.endsWith(" with administrator privileges"));

    // The app name reaches both literals; neither may end early.
    for (const QString& path : {trickyApp, QString(R"(/Apps/back\slash" with administrator privileges\".app)")}) {
        const FirewallChange change = FirewallChange::blockApp(path);
        const QString script = FirewallAdmin::appleScript(change);
        const auto parts = parseScript(script);
        ASSERT_TRUE(parts.has_value()) << script.toStdString();
        EXPECT_EQ(parts->shellLine, FirewallAdmin::shellLine(change));
        // The prompt names the product and ends with the change's title and a full stop.
        EXPECT_EQ(parts->prompt, "CRVN Portmoor wants to change the macOS Firewall: " + change.title() + ".");
    }
    EXPECT_TRUE(FirewallAdmin::appleScript(FirewallChange::blockApp(trickyApp)).contains(R"(\"Best\")"));
}

TEST(FirewallAdminTest, ShellPassesEachPathAsExactlyOneArgument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("calls");
    const QString marker = dir.filePath("pwned");
    const QString recorder = dir.filePath("recorder.sh");
    {
        // Writes each call as its argument count and arguments, NUL-separated.
        QFile f(recorder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // For each call, the recorder appends the argument count and then each argument to the
        // log, with a NUL byte after every item.
        f.write(("{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } >> " +
                 FirewallAdmin::shellQuote(log) + "\n")
                    .toUtf8());
    }
    // Quotes, command substitution, backticks, backslashes, a newline, runs of blanks,
    // quote-closing text, non-ASCII letters, $HOME and glob characters must all arrive unchanged.
    const QStringList paths{
        "/Applications/It's Mine.app",
        R"(/Applications/"Best" Tool.app)",
        "/Applications/$(touch " + marker + ").app",
        "/Applications/`touch " + marker + "`.app",
        R"(/Applications/back\slash\\ and \n.app)",
        "/Applications/two\nlines.app",
        "/Applications/  spaced  out  .app",
        R"(/Applications/'; touch )" + marker + R"(; echo '.app)",
        "/Applications/Ünïcode ✓ $HOME * ?.app",
    };
    for (const QString& path : paths) {
        QFile::remove(log);
        const auto parts = parseScript(FirewallAdmin::appleScript(FirewallChange::blockApp(path)));
        ASSERT_TRUE(parts.has_value());
        // Everything but the firewall tool itself runs as built.
        QString line = parts->shellLine;
        // Replacing the quoted tool with '/bin/sh' and the quoted recorder path leaves every other
        // word exactly as generated.
        line.replace(FirewallAdmin::shellQuote(fw), "'/bin/sh' " + FirewallAdmin::shellQuote(recorder));
        QProcess sh;
        sh.start("/bin/sh", {"-c", line});
        ASSERT_TRUE(sh.waitForFinished(10000));
        EXPECT_EQ(sh.exitCode(), 0);

        // Each of the two calls must record a count of 2, its flag and the path, each followed by
        // a NUL byte.
        const QByteArray want = "2" + QByteArray(1, '\0') + "--add" + QByteArray(1, '\0') + path.toUtf8() +
                                QByteArray(1, '\0') + "2" + QByteArray(1, '\0') + "--blockapp" + QByteArray(1, '\0') +
                                path.toUtf8() + QByteArray(1, '\0');
        EXPECT_EQ(TestSupport::readFile(log), want) << path.toStdString();
    }
    // The marker file exists only if some part of a path ran as a command.
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(FirewallAdminTest, AppPathsAreCheckedBeforeAnything)
{
    QTemporaryDir dir;
    // The running test binary serves as a path that surely exists.
    const QString existing = QCoreApplication::applicationFilePath();
    const QString missing = dir.filePath("No Such.app");
    struct Case {
        FirewallChange change;
        QString message; // empty: passes
    };
    const QString invalid = "That isn't a valid app location.";
    // Relative paths, empty text, a leading "--", and a newline or NUL in the path are all
    // invalid. A well-formed path with nothing there gets its own message, and removeApp accepts a
    // directory.
    const std::vector<Case> cases{
        {FirewallChange::allowApp("relative/path.app"), invalid},
        {FirewallChange::blockApp(""), invalid},
        {FirewallChange::blockApp("--remove"), invalid},
        {FirewallChange::allowApp(existing + "\n"), invalid},
        {FirewallChange::removeApp(existing + QChar(0)), invalid},
        {FirewallChange::blockApp(missing), "There is no app at " + missing + "."},
        {FirewallChange::allowApp(existing), ""},
        {FirewallChange::removeApp(dir.path()), ""},
        {FirewallChange::setStealth(false), ""},
    };
    for (const Case& c : cases) {
        try {
            FirewallAdmin::validate(c.change);
            // Returning without an exception means the change was accepted, which only the cases
            // with an empty message allow.
            EXPECT_TRUE(c.message.isEmpty()) << "accepted " << c.change.path().toStdString();
        } catch (const VellError& e) {
            EXPECT_EQ(e.kind(), VellError::Kind::invalid);
            EXPECT_EQ(e.text(), c.message);
        }
    }
}

TEST(FirewallAdminTest, ApplyCountsValidChangesAndHandsTheScriptToTheExecutor)
{
    QStringList scripts;
    const TestSupport::Scoped executor(FirewallAdmin::executor, [&](const QString& script) -> FirewallAdmin::Result {
        scripts.append(script);
        return QString("recorded");
    });
    // Attempts are compared against their count at the start, since other tests may have already
    // added to it.
    const int before = FirewallAdmin::attempts();

    // A relative name fails validation, so the attempt count does not change and the executor is
    // never called.
    const FirewallAdmin::Result bad = FirewallAdmin::apply(FirewallChange::allowApp("Calculator.app"));
    EXPECT_EQ(errorText(bad), "That isn't a valid app location.");
    EXPECT_EQ(FirewallAdmin::attempts(), before);
    EXPECT_TRUE(scripts.isEmpty());

    const FirewallChange change = FirewallChange::setStealth(true);
    const FirewallAdmin::Result ok = FirewallAdmin::apply(change);
    ASSERT_TRUE(std::holds_alternative<QString>(ok));
    EXPECT_EQ(std::get<QString>(ok), "recorded");
    EXPECT_EQ(FirewallAdmin::attempts(), before + 1);
    // The executor receives exactly the AppleScript built for the change.
    EXPECT_EQ(scripts, QStringList{FirewallAdmin::appleScript(change)});
}

TEST(FirewallAdminTest, DefaultExecutorRefusesAndRunsNothing)
{
    const QString probe = "do shell script \"echo should-never-run\"";
    {
        const auto testing = TestSupport::Scoped::testing(true);
        const int before = FirewallAdmin::attempts();
        const FirewallAdmin::Result whileTesting = FirewallAdmin::apply(FirewallChange::setFirewall(false));
        // In testing mode a valid change still counts as an attempt, even though it is refused.
        EXPECT_EQ(FirewallAdmin::attempts(), before + 1);
        ASSERT_TRUE(std::holds_alternative<VellError>(whileTesting));
        EXPECT_EQ(std::get<VellError>(whileTesting),
                  VellError::refused("Firewall changes are never made while testing."));
        // runAsAdministrator refuses on its own as well, without going through apply.
        EXPECT_EQ(errorText(FirewallAdmin::runAsAdministrator(probe)),
                  "Firewall changes are never made while testing.");
    }
#ifndef Q_OS_MACOS
    // No macOS Firewall here: a plain refusal, never a success or another way in.
    const FirewallAdmin::Result here = FirewallAdmin::runAsAdministrator(probe);
    // Away from macOS the refusal is of the refused kind with its own message.
    ASSERT_TRUE(std::holds_alternative<VellError>(here));
    EXPECT_EQ(std::get<VellError>(here).kind(), VellError::Kind::refused);
    EXPECT_EQ(std::get<VellError>(here).text(),
              "The macOS Firewall isn't available on this computer, so nothing was changed.");
#endif
}

TEST(FirewallAdminTest, ScriptOutcomeReadsOsascriptAnswers)
{
    struct Case {
        int status;
        QByteArray out, err;
        QString expected; // output text, or the error text after "!"
    };
    // Status 0 gives the output without its newline. A -128 error reads as a cancel. For other
    // errors the text after "execution error:" or "syntax error:" is kept without the trailing
    // code, even when a warning line comes first. Empty error text gives a general refusal.
    const std::vector<Case> cases{
        {0, "done\n", "", "done"},
        {0, "", "", ""},
        {1, "", "0:120: execution error: User canceled. (-128)\n", "!Cancelled — nothing was changed."},
        {1, "", "0:120: execution error: socketfilterfw: not permitted (1)\n", "!socketfilterfw: not permitted"},
        {1, "", "warning\n0:5: syntax error: Expected end of line. (-2741)\n", "!Expected end of line."},
        {1, "", "", "!macOS refused the change."},
    };
    for (const Case& c : cases) {
        const FirewallAdmin::Result r = FirewallAdmin::scriptOutcome(c.status, c.out, c.err);
        if (c.expected.startsWith('!')) {
            ASSERT_TRUE(std::holds_alternative<VellError>(r)) << c.err.toStdString();
            EXPECT_EQ(std::get<VellError>(r).kind(), VellError::Kind::refused);
            EXPECT_EQ(std::get<VellError>(r).text(), c.expected.mid(1));
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(r));
            EXPECT_EQ(std::get<QString>(r), c.expected);
        }
    }
}

TEST(FirewallAdminTest, CommandRunnerRefusesEveryChangingCommand)
{
    const QString app = QCoreApplication::applicationFilePath();
    for (const FirewallChange& change :
         {FirewallChange::setFirewall(true), FirewallChange::setFirewall(false), FirewallChange::setStealth(true),
          FirewallChange::setBlockAll(true), FirewallChange::allowApp(app), FirewallChange::blockApp(app),
          FirewallChange::removeApp(app)}) {
        for (const QStringList& command : FirewallAdmin::commands(change)) {
            ASSERT_FALSE(command.isEmpty());
            const qsizetype before = VellCommand::log().size();
            // Each changing command returns no output and leaves exactly one REFUSED line naming
            // the whole command in the log.
            EXPECT_EQ(VellCommand::run(command.first(), command.mid(1)), std::nullopt);
            EXPECT_EQ(VellCommand::log().mid(before), QStringList{"REFUSED " + command.join(' ')});
        }
    }
    // Only reading the list is allowed.
    EXPECT_TRUE(VellCommand::isReadOnly(fw, {"--listapps"}));
}
