/*
 * Runs the built program with `--selftest` as a child process and checks the report it prints on
 * standard output. Each test gets its own folder under the build tree, and the child's environment
 * points at that folder's config and tmp subfolders. SetUp clears and recreates that folder, so
 * `selfTest` and `prepareSettings` only work after it has run. `selfTest` returns the exit status
 * and the non-empty output lines. `expectReportForm` checks the shape of every line, and `count`
 * tallies lines by prefix. `settingsNow` and `leftBehind` show whether the run changed the
 * settings file or left `pm-selftest-*` entries in the temporary folder.
 */
#include "ReportGroups.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

// The built program's `--selftest`, run as a user would, with its settings
// and temporary folders inside the build tree.

namespace {

// A status of -1 means the child did not exit normally, so a crash is never mistaken for status 0
// or 1; `lines` holds stdout split on newlines, with empty lines dropped.
struct Report {
    int status = -1;
    QStringList lines;
};

class SelfTestRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the test, so no two tests share files; the removal clears
        // whatever an earlier run of the same test left.
        root_ = QStringLiteral(PM_BINARY_DIR "/selftest-run/") + info->name();
        QDir(root_).removeRecursively();
        // An ASSERT in SetUp ends the test before its body runs if either folder cannot be made.
        ASSERT_TRUE(QDir().mkpath(config()));
        ASSERT_TRUE(QDir().mkpath(temp()));
    }

    QString config() const { return root_ + "/config"; }
    QString temp() const { return root_ + "/tmp"; }
    QString settingsFile() const { return config() + "/CRVN/CRVN Portmoor.json"; }

    // The temporary folder is a parameter rather than always `temp()`, so a test can pass a path
    // that is a plain file instead of a folder.
    Report selfTest(const QString& tmpdir, const QString& mutate = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With these variables the program reads and writes its settings and runtime files under
        // this test's folder.
        env.insert("XDG_CONFIG_HOME", config());
        env.insert("TMPDIR", tmpdir);
        env.insert("XDG_RUNTIME_DIR", root_);
        env.remove("QT_QPA_PLATFORM"); // the program picks the off-screen platform itself
        // An empty `mutate` removes the variable, so a value inherited from the runner's own
        // environment cannot turn a plain run into a mutation run.
        if (mutate.isEmpty())
            env.remove("PM_SELFTEST_MUTATE");
        else
            env.insert("PM_SELFTEST_MUTATE", mutate);
        QProcess program;
        program.setProcessEnvironment(env);
        // Standard error is thrown away; only standard output is parsed as the report.
        program.setStandardErrorFile(QProcess::nullDevice());
        program.start(QStringLiteral(PM_BINARY_DIR "/Portmoor"), {"--selftest"});
        // A timeout after 240 s is a non-fatal failure, and the report is still built from
        // whatever output was read.
        EXPECT_TRUE(program.waitForFinished(240'000));
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                output.split(u'\n', Qt::SkipEmptyParts)};
    }

    // Some preference keys present, the others absent.
    QJsonObject prepareSettings() const
    {
        // These members are returned so the test can compare the file after the run with exactly
        // what was written, including a theme name that matches no theme.
        const QJsonObject prefs{{"pm.pollSeconds", 7},
                                {"pm.keepWatching", false},
                                {"crvn.theme", "no-such-theme"},
                                {"crvn.zoom", 1.15},
                                {"pm.rdapRegistry", "https://rdap.example"}};
        // The `CRVN` parent folder is made first because QFile does not create folders.
        QDir().mkpath(QFileInfo(settingsFile()).path());
        QFile file(settingsFile());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed when `file` goes out of scope at the return, so its contents are on
        // disk before the program starts.
        file.write(QJsonDocument(prefs).toJson());
        return prefs;
    }

    // The settings as JSON text with sorted keys, readable in a failure.
    QString settingsNow() const
    {
        // An unreadable or missing file gives an empty object here, whose text is "{}", and that
        // makes the comparison fail visibly.
        return text(QJsonDocument::fromJson(TestSupport::readFile(settingsFile())).object());
    }

    static QString text(const QJsonObject& object)
    {
        // QJsonObject keeps its keys sorted, so two objects with the same members always give the
        // same compact text.
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    QStringList leftBehind() const
    {
        // `QDir::Hidden` is included so that leftovers whose names start with a dot are counted
        // too.
        return QDir(temp()).entryList({"pm-selftest-*"}, QDir::AllEntries | QDir::Hidden);
    }

private:
    QString root_;
};

// The banner is the program's name, a dash, a UTC timestamp to the second ending in Z, and
// optionally a suffix that quotes the mutation value.
const QRegularExpression bannerForm(
    QString::fromUtf8("^CRVN Portmoor self-test \u2014 \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ( \u2014 MUTATION "
                      "\".*\": failures are EXPECTED)?$"));
// A body line is a group title starting with "== ", a PASS or FAIL line with two spaces after the
// word, or a detail line indented by six spaces, such as a SKIP line.
const QRegularExpression bodyForm("^(== .+|PASS  .+|FAIL  .+|      .+)$");
// The summary is either the pass count alone or the failure count followed by the pass count.
const QRegularExpression summaryForm("^(ALL (\\d+) CHECKS PASSED|(\\d+) FAILED, (\\d+) passed)$");

void expectReportForm(const Report& report)
{
    // With fewer than two lines there is no separate banner and summary; this ASSERT returns from
    // the helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_GE(report.lines.size(), 2);
    EXPECT_TRUE(bannerForm.match(report.lines.first()).hasMatch()) << report.lines.first().toStdString();
    // `mid(1, size - 2)` is every line between the banner and the summary, and it is empty for a
    // two-line report.
    for (const QString& line : report.lines.mid(1, report.lines.size() - 2))
        EXPECT_TRUE(bodyForm.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(summaryForm.match(report.lines.last()).hasMatch()) << report.lines.last().toStdString();
}

int count(const QStringList& lines, const QString& prefix)
{
    // Indented detail lines start with spaces, so they are never counted under "PASS  " or "FAIL
    // ".
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); }));
}

} // namespace

TEST_F(SelfTestRun, PassesEveryCheckInTheReportsOrderAndLeavesNothingChanged)
{
    const QJsonObject prefs = prepareSettings();
    const Report report = selfTest(temp());

    // Status 0 is expected only when no check failed.
    EXPECT_EQ(report.status, 0);
    ASSERT_NO_FATAL_FAILURE(expectReportForm(report));
    const int passed = count(report.lines, "PASS  ");
    EXPECT_EQ(count(report.lines, "FAIL  "), 0);
    // The summary must repeat the counted PASS lines; for example, 40 such lines must give "ALL 40
    // CHECKS PASSED".
    EXPECT_EQ(report.lines.last(), QString("ALL %1 CHECKS PASSED").arg(passed));
    EXPECT_FALSE(report.lines.first().contains("MUTATION"));

    // Every group and its checks, in the report's order, and no other title.
    EXPECT_EQ(builtGroupsIn(report.lines), builtGroups);
    // The number of "== " titles must equal the number of groups, so no title appears outside the
    // expected list.
    EXPECT_EQ(count(report.lines, "== "), builtGroups.size());
    // What this platform cannot check, each said once with its reason.
    QStringList skipped;
    // `mid(6)` strips the six-space indent, leaving text that starts with "SKIP  ".
    for (const QString& line : report.lines)
        if (line.startsWith("      SKIP  "))
            skipped << line.mid(6);
    EXPECT_EQ(skipped,
              QStringList({QString::fromUtf8("SKIP  firewall, stealth, FileVault, Gatekeeper, SIP, updates and "
                                             "Remote Login all read on this Mac \u2014 not macOS: these settings "
                                             "do not exist here"),
                           QString::fromUtf8("SKIP  live network check \u2014 no target site configured "
                                             "(setting pm.selftestLiveSite)")}));

    // Even with keys the self-test does not use and a theme that does not exist, the settings file
    // must come back byte-for-byte the same as JSON.
    EXPECT_EQ(settingsNow(), text(prefs));
    EXPECT_EQ(leftBehind(), QStringList());
}

TEST_F(SelfTestRun, TheMutationVariableIsAnnouncedInTheBanner)
{
    // The value has a leading space, an empty item and a repeated item; the banner must quote it
    // exactly as given.
    const Report report = selfTest(temp(), " a, b,,a");
    ASSERT_NO_FATAL_FAILURE(expectReportForm(report));
    EXPECT_TRUE(
        report.lines.first().endsWith(QString::fromUtf8(" \u2014 MUTATION \" a, b,,a\": failures are EXPECTED")))
        << report.lines.first().toStdString();
    EXPECT_EQ(leftBehind(), QStringList());
}

TEST_F(SelfTestRun, AMutationThatMakesTheScenarioMissAnAlertFailsTheRun)
{
    const Report report = selfTest(temp(), "allow-gamma-early");
    // Status 1 means at least one check failed.
    EXPECT_EQ(report.status, 1);
    ASSERT_NO_FATAL_FAILURE(expectReportForm(report));
    const int failed = count(report.lines, "FAIL  ");
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(report.lines.contains("FAIL  Gamma's alert found"));
    EXPECT_EQ(report.lines.last(), QString("%1 FAILED, %2 passed").arg(failed).arg(count(report.lines, "PASS  ")));
}

TEST_F(SelfTestRun, AnUnusableTemporaryFolderGivesCountedFailuresAndStatusOne)
{
    const QJsonObject prefs = prepareSettings();
    // A plain file passed as TMPDIR means nothing can be created inside the temporary folder.
    const QString file = temp() + "/not-a-folder";
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const Report report = selfTest(file);
    EXPECT_EQ(report.status, 1);
    ASSERT_NO_FATAL_FAILURE(expectReportForm(report));
    const int failed = count(report.lines, "FAIL  ");
    EXPECT_GT(failed, 0);
    EXPECT_EQ(report.lines.last(), QString("%1 FAILED, %2 passed").arg(failed).arg(count(report.lines, "PASS  ")));
    // The writer and reader check must show up as a counted failure with this exact text.
    EXPECT_TRUE(report.lines.contains("FAIL  writer and reader processes finished (3, 3)"));
    // The settings stay unchanged even when the run fails.
    EXPECT_EQ(settingsNow(), text(prefs));
}
