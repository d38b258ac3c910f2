/*
 * Runs the built program as a child process in its child modes and checks what each mode prints
 * and the exit status it returns. The write mode fills a database with a fixed scenario and
 * reports it; the read mode reports an existing database, and a reader in a second process must
 * print the same lines, digest included. Status 3 marks a database that cannot be opened or read
 * and status 4 a failed scenario, and neither prints a partial report. Further tests cover option
 * parsing, the preferences mode, escaping of stored text, and how runProgram reports crashes,
 * time-outs and large output.
 */
#include "SelfTest/ChildModes.h"
#include "Base/VellPrefs.h"
#include "Kit/Theme.h"
#include "Kit/Zoom.h"
#include "Platform/Settings.h"
#include "SelfTest/CommandLine.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using VellSelfTest::ChildResult;

namespace {

// Runs the program built in PM_BINARY_DIR, passing no time-out argument to runProgram.
ChildResult portmoor(const QStringList& arguments)
{
    return VellSelfTest::runProgram(QStringLiteral(PM_BINARY_DIR "/Portmoor"), arguments);
}

QStringList linesOf(const QString& output)
{
    // Empty pieces are dropped, so the trailing newline adds no extra line.
    return output.split(u'\n', Qt::SkipEmptyParts);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An ASSERT inside a void helper returns from this helper only; the calling test goes on
    // running.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The exact lines the write mode prints before its final DIGEST line, in order: four counts, the
// traffic total, then the apps and the rules.
const QStringList scenarioReport{
    "COUNT|apps|3",
    "COUNT|connections|3",
    "COUNT|rules|3",
    "COUNT|alerts|3",
    "TRAFFIC|11820",
    "APP|com.test.chat|allowed|9000|300",
    "APP|com.test.game|new|50|70",
    "APP|com.test.mail|learned|2000|400",
    QString::fromUtf8("RULE|Alert me: Any app \u2192 *.example.com port 443 (TCP)|true"),
    QString::fromUtf8("RULE|Block: Game \u2192 2001:db8:9::/48|true"),
    QString::fromUtf8("RULE|Allow: Chat \u2192 Anywhere|true"),
};

} // namespace

TEST(ChildModes, WriterReportsTheScenarioAndAReaderInAnotherProcessSeesTheSame)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("relaunch.sqlite");

    const ChildResult writer = portmoor({"--pm-child-write", db});
    ASSERT_EQ(writer.status, 0) << writer.output.toStdString();
    const QStringList written = linesOf(writer.output);
    // One line more than the report; that extra line is the DIGEST, which is checked only by its
    // pattern of 64 lower-case hex digits.
    ASSERT_EQ(written.size(), scenarioReport.size() + 1) << writer.output.toStdString();
    EXPECT_EQ(written.mid(0, scenarioReport.size()), scenarioReport);
    EXPECT_TRUE(QRegularExpression("^DIGEST\\|[0-9a-f]{64}$").match(written.last()).hasMatch())
        << written.last().toStdString();

    const ChildResult reader = portmoor({"--pm-child-read", db});
    EXPECT_EQ(reader.status, 0);
    // A reader in a separate process must print every line the writer printed, the digest
    // included.
    EXPECT_EQ(linesOf(reader.output), written);
}

TEST(ChildModes, ADatabaseThatCannotBeOpenedGivesStatusThreeAndNoOutput)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath("junk.sqlite");
    // 4096 bytes of 'x', which is not a database file.
    writeFile(junk, QByteArray(4096, 'x'));
    // A folder cannot be made below a regular file, whoever runs the test.
    const QString belowFile = junk + "/inner/db.sqlite";

    for (const char* option : {"--pm-child-write", "--pm-child-read"}) {
        // Three paths that cannot be opened as a database: a file that is not a database, a path
        // below a regular file, and a folder.
        for (const QString& path : {junk, belowFile, dir.path()}) {
            const ChildResult child = portmoor({option, path});
            EXPECT_EQ(child.status, 3) << option << " " << path.toStdString();
            EXPECT_EQ(child.output, QString()) << option << " " << path.toStdString();
        }
    }
    // The failed opens must leave the junk file's bytes unchanged.
    EXPECT_EQ(TestSupport::readFile(junk), QByteArray(4096, 'x'));
}

TEST(ChildModes, AFailedScenarioPrintsItsErrorAndGivesStatusFour)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("frozen.sqlite");
    // The trigger aborts every insert into rules, so the scenario fails partway and the database's
    // own message appears in the ERROR line.
    VellStore(db).db().exec("CREATE TRIGGER frozen BEFORE INSERT ON rules BEGIN SELECT RAISE(ABORT, 'frozen'); END");

    const ChildResult child = portmoor({"--pm-child-write", db});
    EXPECT_EQ(child.status, 4);
    EXPECT_EQ(child.output, "ERROR|The database reported a problem: frozen\n");
}

// Damaged counts read as the store's every other reader reads them, and the
// traffic total stops at the limit rather than wrapping.
TEST(ChildModes, TheReportReadsDamagedCountsAsTheStoreDoes)
{
    QTemporaryDir dir;
    VellStore store(dir.filePath("damaged.sqlite"));
    // Byte counts of 1e300 and -5, plus a text value '12abc' and a real 3.7, stand in for damage.
    store.db().exec("INSERT INTO apps(key, name, first_seen, last_seen, bytes_in, bytes_out) "
                    "VALUES ('big', 'Big', 0, 0, 1e300, -5), ('text', 'Text', 0, 0, '12abc', 3.7)");
    store.db().exec("INSERT INTO traffic VALUES (1, 9223372036854775807, 9223372036854775807), "
                    "(2, 5, -9223372036854775808)");
    // mid(4, 3) skips the four COUNT lines. The two maximum traffic values clamp to
    // 9223372036854775807 instead of wrapping, 1e300 clamps to the same limit, -5 becomes 0,
    // '12abc' reads as 0 and 3.7 reads as 3.
    EXPECT_EQ(VellSelfTest::childReport(store).mid(4, 3),
              QStringList({"TRAFFIC|9223372036854775807", "APP|big|new|9223372036854775807|0", "APP|text|new|0|3"}));
}

// A damaged table makes the store's reads answer nothing; the children must
// not report that nothing as the database's content.
TEST(ChildModes, AFailedReadIsAFailureAndNeverAPartialReport)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("damaged.sqlite");
    ASSERT_EQ(portmoor({"--pm-child-write", db}).status, 0);
    // Renaming a column that the reads use makes them fail.
    VellStore(db).db().exec("ALTER TABLE apps RENAME COLUMN last_seen TO seen");

    const ChildResult reader = portmoor({"--pm-child-read", db});
    EXPECT_EQ(reader.status, 3);
    EXPECT_EQ(reader.output, QString());

    const QString fresh = dir.filePath("fresh.sqlite");
    // Renaming a column before the write makes the scenario fail, and only the one ERROR line may
    // be printed.
    VellStore(fresh).db().exec("ALTER TABLE connections RENAME COLUMN seen_count TO seen");
    const ChildResult writer = portmoor({"--pm-child-write", fresh});
    EXPECT_EQ(writer.status, 4);
    EXPECT_TRUE(writer.output.startsWith("ERROR|The database reported a problem: ")) << writer.output.toStdString();
    EXPECT_EQ(linesOf(writer.output).size(), 1);
}

// A path that is no valid UTF-8 would decode to the name of another file.
TEST(ChildModes, APathThatIsNoTextOpensNoOtherFile)
{
    QTemporaryDir dir;
    for (const char* option : {"--pm-child-read", "--pm-child-write"}) {
        // The shell hands the program the raw bytes "bad", 0xFF, ".sqlite".
        const ChildResult child = VellSelfTest::runProgram(
            "/bin/sh", {"-c", QStringLiteral("exec \"$0\" %1 \"$1/bad$(printf '\\377').sqlite\"").arg(option),
                        QStringLiteral(PM_BINARY_DIR "/Portmoor"), dir.path()});
        EXPECT_EQ(child.status, 3) << option;
        EXPECT_EQ(child.output, QString()) << option;
        // No file of any name may be created in the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << option;
    }
}

TEST(ChildModes, OptionsApplyInOrderAndOnlyTheirFirstOccurrenceCounts)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.sqlite");
    const QString b = dir.filePath("b.sqlite");

    // Write wins over read; the read database is never touched.
    ChildResult child = portmoor({"--pm-child-read", b, "--pm-child-write", a});
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(child.output.startsWith("COUNT|apps|3\n"));
    // b is never created, which shows the read option was not acted on.
    EXPECT_FALSE(QFile::exists(b));

    // A second read option names a database that is never opened.
    child = portmoor({"--pm-child-read", a, "--pm-child-read", b});
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(child.output.startsWith("COUNT|apps|3\n"));
    EXPECT_FALSE(QFile::exists(b));

    // A write option without its value yields to the preferences child.
    child = portmoor({"--pm-child-prefs", "--pm-child-write"});
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(child.output.startsWith("PREFS|"));
}

TEST(ChildModes, NoModeAppliesWithoutAnOptionOrItsValue)
{
    // Options must match exactly; --pm-child-writer is not --pm-child-write.
    for (const QStringList& arguments : QList<QStringList>{{"Portmoor"},
                                                           {"Portmoor", "--pm-child-write"},
                                                           {"Portmoor", "--pm-child-read"},
                                                           {"Portmoor", "--pm-child-writer", "x"},
                                                           {"Portmoor", "--selftest"}})
        EXPECT_EQ(VellSelfTest::handleChild(arguments), std::nullopt) << arguments.join(' ').toStdString();

    // value returns the argument after the first occurrence of the option, even when that argument
    // is itself an option.
    EXPECT_EQ(CommandLine::value({"p", "--x", "--y", "--x", "z"}, "--x"), QString("--y"));
}

TEST(ChildModes, PrefsChildShowsDefaultsThenWhatTheParentStored)
{
    const QStringList keys{
        VellPrefs::keepWatchingKey, VellPrefs::startAtLoginKey, VellPrefs::historyDaysKey, VellPrefs::pollKey,
        VellPrefs::notifyKey,       VellPrefs::ownerAutoKey,    CRVNThemes::key,           CVZoom::key};
    Settings& settings = Settings::shared();
    // Removing every key the prefs mode reports makes the first child show the defaults.
    for (const QString& key : keys)
        settings.remove(key);

    ChildResult child = portmoor({"--pm-child-prefs"});
    EXPECT_EQ(child.status, 0);
    // Fields come in key order; the theme field prints - when no theme is stored.
    EXPECT_EQ(child.output, "PREFS|true|false|90|3|true|false|-|1.0\n");

    settings.setValue(VellPrefs::keepWatchingKey, false);
    settings.setValue(VellPrefs::startAtLoginKey, true);
    settings.setValue(VellPrefs::historyDaysKey, 30);
    // 5.7 is printed as 5 in the line below, while the zoom value 1.3 keeps its fraction.
    settings.setValue(VellPrefs::pollKey, 5.7);
    settings.setValue(VellPrefs::notifyKey, false);
    settings.setValue(VellPrefs::ownerAutoKey, true);
    settings.setValue(CRVNThemes::key, "no-such-theme");
    settings.setValue(CVZoom::key, 1.3);
    // runProgram writes the preferences to disk before the child starts.
    child = portmoor({"--pm-child-prefs"});
    EXPECT_EQ(child.output, "PREFS|false|true|30|5|false|true|no-such-theme|1.3\n");

    // sync writes the removals to disk, so later tests and children start from the defaults.
    for (const QString& key : keys)
        settings.remove(key);
    settings.sync();
}

TEST(ChildModes, NoStoredTextBreaksAReportLine)
{
    Settings& settings = Settings::shared();
    settings.setValue(CRVNThemes::key, "dark\nPREFS|forged|line\\");
    const ChildResult prefs = portmoor({"--pm-child-prefs"});
    settings.remove(CRVNThemes::key);
    settings.sync();
    EXPECT_EQ(prefs.output, "PREFS|true|false|90|3|true|false|dark\\u000aPREFS\\|forged\\|line\\\\|1.0\n");

    QTemporaryDir dir;
    const QString db = dir.filePath("odd.sqlite");
    {
        VellStore store(db);
        // The app key holds a bar and a newline; the reader must still print exactly one APP line.
        store.insertApp({"proc:a|b\nAPP|forged", "a", "", std::nullopt, false}, AppStatus::new_, 1);
    }
    const ChildResult reader = portmoor({"--pm-child-read", db});
    EXPECT_EQ(reader.status, 0);
    EXPECT_TRUE(reader.output.contains("\nAPP|proc:a\\|b\\u000aAPP\\|forged|new|0|0\n")) << reader.output.toStdString();
    EXPECT_EQ(reader.output.count("APP|"), 1);
}

// A named pipe in place of the preferences file is refused, not waited on:
// the child reports the defaults at once.
TEST(ChildModes, APreferencesFileThatIsAPipeIsNeverRead)
{
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath("CRVN"));
    // A FIFO at the path of the preferences file; opening it for reading would block until a
    // writer appears.
    ASSERT_EQ(mkfifo(QFile::encodeName(config.filePath("CRVN/CRVN Portmoor.json")).constData(), 0600), 0);
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // The 20000 ms time-out bounds the run if the child were to block on the pipe.
    const ChildResult child = VellSelfTest::runProgram(QStringLiteral(PM_BINARY_DIR "/Portmoor"), {"--pm-child-prefs"},
                                                       20000);
    // Restores the environment so the other tests run the child against its usual configuration
    // folder.
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "PREFS|true|false|90|3|true|false|-|1.0\n");
}

TEST(ChildModes, TheLauncherNeverReportsAFailedChildAsSuccess)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("plain");
    writeFile(file, "x");
    const QString sh = QStringLiteral("/bin/sh");

    struct Case {
        const char* what;
        QString program;
        QStringList arguments;
        int timeoutMs;
        int status;
        QString output;
    };
    // childCrashed, childTimedOut and childNotStarted are distinct status values, so none of these
    // failures can read as 0.
    const QList<Case> cases{
        {"exit status passed on", sh, {"-c", "printf 'a\\nb\\n'; exit 7"}, 10'000, 7, "a\nb\n"},
        {"crash", sh, {"-c", "kill -SEGV $$"}, 10'000, VellSelfTest::childCrashed, ""},
        {"time-out", sh, {"-c", "sleep 30"}, 300, VellSelfTest::childTimedOut, ""},
        {"cannot start", file + "/nothing", {}, 10'000, VellSelfTest::childNotStarted, ""},
        {"invalid UTF-8 reads as empty", sh, {"-c", "printf 'ok\\377'"}, 10'000, 0, ""},
        // More than a pipe holds, written before the child exits.
        {"large output", sh, {"-c", "head -c 300000 /dev/zero | tr '\\0' 'y'"}, 10'000, 0, QString(300'000, 'y')},
    };
    for (const Case& c : cases) {
        const ChildResult result = VellSelfTest::runProgram(c.program, c.arguments, c.timeoutMs);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.output, c.output) << c.what;
    }
}
