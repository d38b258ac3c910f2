/*
 * Tests the pieces around the self-test report. `PMTestRun` must write each kind of line in its
 * form, count only checks, flush titles and checks, and summarise the result. `SelfTestReport`
 * must stamp its banner in UTC with the mutation value escaped onto one line, and split mutation
 * names. `SavedPreferences` must put back exact values and absent keys. `SelfTestEnvironment` must
 * record opens and scripts in place of acting, and restore every hook when it goes out of scope.
 */
#include "Base/Opener.h"
#include "Base/SnapshotMode.h"
#include "Base/VellMutation.h"
#include "Base/VellPrefs.h"
#include "Base/VellRuntime.h"
#include "Monitor/VellNotifier.h"
#include "Platform/Settings.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/SelfTestEnvironment.h"
#include "support/TestSupport.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Records each line and its flush flag in two lists of equal length.
struct Captured {
    QStringList lines;
    QList<bool> flushed;

    PMTestRun::LineSink sink()
    {
        // The sink captures `this`, so a `Captured` must outlive every run writing to it.
        return [this](const QString& line, bool flush) {
            lines << line;
            flushed << flush;
        };
    }
};

} // namespace

TEST(Report, LinesTakeTheirFormsAndChecksAreCountedAndFlushed)
{
    Captured out;
    PMTestRun run(out.sink());
    // Titles begin "== ", checks "PASS  " or "FAIL  ", and notes and skips are indented six
    // spaces.
    run.begin("Group");
    run.check(true, "holds");
    run.note("a note");
    run.skip("a check", "not here");
    run.check(false, "fails");
    run.check(true, "holds again");

    EXPECT_EQ(out.lines, (QStringList{"== Group", "PASS  holds", "      a note",
                                      QString::fromUtf8("      SKIP  a check \u2014 not here"), "FAIL  fails",
                                      "PASS  holds again"}));
    // Titles and checks reach a pipe at once; notes ride along with them.
    EXPECT_EQ(out.flushed, (QList<bool>{true, true, false, false, true, true}));
    // Notes and skips are not counted: only the five checks count, two of them passing.
    EXPECT_EQ(run.passed(), 2);
    EXPECT_EQ(run.failed(), 1);
    // Any failure gives "N FAILED, M passed"; otherwise "ALL M CHECKS PASSED", even for zero
    // checks.
    EXPECT_EQ(run.summary(), "1 FAILED, 2 passed");

    PMTestRun clean(out.sink());
    EXPECT_EQ(clean.summary(), "ALL 0 CHECKS PASSED");
    clean.check(true, "x");
    EXPECT_EQ(clean.summary(), "ALL 1 CHECKS PASSED");
}

TEST(Report, BannerShowsTheUtcTimeAndTheMutationValueOnOneLine)
{
    // Amsterdam in May is two hours ahead of UTC, so 11:30 becomes 09:30Z, and the 456 ms are
    // dropped.
    const QDateTime start(QDate(2026, 5, 1), QTime(11, 30, 0, 456), QTimeZone("Europe/Amsterdam"));
    const QString plain = QString::fromUtf8("CRVN Portmoor self-test \u2014 2026-05-01T09:30:00Z");
    EXPECT_EQ(SelfTestReport::banner(start, ""), plain);
    // The raw value is quoted as given, blanks and repeats included.
    EXPECT_EQ(SelfTestReport::banner(start, " a, b,,a"),
              plain + QString::fromUtf8(" \u2014 MUTATION \" a, b,,a\": failures are EXPECTED"));
    // The note depends on the raw value alone, even when it names nothing.
    EXPECT_EQ(SelfTestReport::banner(start, ",,"),
              plain + QString::fromUtf8(" \u2014 MUTATION \",,\": failures are EXPECTED"));
    // A value that holds a line end would forge a report line of its own:
    // it is written as a report field, on one line.
    const QString forged = SelfTestReport::banner(start, "a\nPASS  forged|\\\u2028");
    EXPECT_EQ(forged, plain + QString::fromUtf8(" \u2014 MUTATION \"a\\u000aPASS  forged\\|\\\\\\u2028\": "
                                                "failures are EXPECTED"));
}

TEST(Report, MutationNamesAreSplitAtCommasAndTrimmedOfBlanksOnly)
{
    struct Case {
        QString raw;
        QSet<QString> names;
    };
    // Names collect into a set, so repeats merge. Empty pieces vanish, but a piece of only blanks
    // gives one empty name, and non-breaking and em spaces count as blanks.
    const QList<Case> cases{
        {"", {}},
        {",,", {}},
        {"a, b,,a", {"a", "b"}},
        {QString::fromUtf8("\t a\u00a0,\u2003b "), {"a", "b"}},
        // Only blanks: one empty name. Line breaks are not blanks.
        {"a,  ", {"a", ""}},
        {"\na\r", {"\na\r"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelfTestReport::mutations(c.raw), c.names) << c.raw.toStdString();
}

TEST(Report, PreferencesComeBackExactlyAndAbsentKeysStayAbsent)
{
    Settings& settings = Settings::shared();
    // Clears every saved key, then sets three, so the rest are known to be absent.
    for (const QString& key : SavedPreferences::keys())
        settings.remove(key);
    settings.setValue(VellPrefs::pollKey, 7.5);
    settings.setValue(VellPrefs::keepWatchingKey, false);
    settings.setValue("crvn.theme", "no-such-theme");

    // Takes the preferences as they are at construction.
    const SavedPreferences saved;
    // Writing 1 under every key shows that `restore` both rewrites values and removes keys that
    // were absent.
    for (const QString& key : SavedPreferences::keys())
        settings.setValue(key, 1);
    saved.restore();

    EXPECT_EQ(settings.value(VellPrefs::pollKey), QVariant(7.5));
    EXPECT_EQ(settings.value(VellPrefs::keepWatchingKey), QVariant(false));
    EXPECT_EQ(settings.value("crvn.theme"), QVariant("no-such-theme"));
    for (const QString& key : SavedPreferences::keys()) {
        if (key != VellPrefs::pollKey && key != VellPrefs::keepWatchingKey && key != "crvn.theme") {
            EXPECT_FALSE(settings.contains(key)) << key.toStdString();
        }
    }
    // Leaves the shared settings without these keys for later tests.
    for (const QString& key : SavedPreferences::keys())
        settings.remove(key);
}

TEST(Report, TheEnvironmentRecordsInsteadOfActingAndATestGetsTheOldHooksBack)
{
    // Only the executor's target type can be compared afterwards.
    const FirewallAdmin::Executor before = FirewallAdmin::executor;
    {
        const SelfTestEnvironment environment("x, y", SelfTestEnvironment::OnExit::restoreHooks);
        EXPECT_TRUE(VellRuntime::isTesting());
        EXPECT_TRUE(VellRender::snapshotMode());
        EXPECT_FALSE(VellNotifier::enabled());
        EXPECT_EQ(VellMutation::active(), (QSet<QString>{"x", "y"}));

        // Both opens report success and are recorded in order, not carried out.
        EXPECT_TRUE(Opener::open(QUrl("x-apple.systempreferences:com.apple.preference.security")));
        EXPECT_TRUE(Opener::first({QUrl("https://example.org/a")}));
        EXPECT_EQ(environment.opened(), (QList<QUrl>{QUrl("x-apple.systempreferences:com.apple.preference.security"),
                                                     QUrl("https://example.org/a")}));

        // The executor records the script and returns an empty string instead of running it.
        const auto result = FirewallAdmin::executor("do shell script \"x\"");
        ASSERT_TRUE(std::holds_alternative<QString>(result));
        EXPECT_EQ(std::get<QString>(result), "");
        EXPECT_EQ(environment.scripts(), QStringList{"do shell script \"x\""});

        // The executor kept as the real one is the one that was installed,
        // and it still refuses while testing.
        const auto real = environment.realExecutor()("do shell script \"x\"");
        ASSERT_TRUE(std::holds_alternative<VellError>(real));
        EXPECT_EQ(environment.scripts().size(), 1);
    }
    // Leaving the scope undoes every change: test mode, snapshot mode and mutations end,
    // notifications come back on, and `Opener` returns false again.
    EXPECT_FALSE(VellRuntime::isTesting());
    EXPECT_FALSE(VellRender::snapshotMode());
    EXPECT_TRUE(VellNotifier::enabled());
    EXPECT_TRUE(VellMutation::active().isEmpty());
    EXPECT_FALSE(Opener::open(QUrl("x-apple.systempreferences:com.apple.preference.security")));
    EXPECT_EQ(FirewallAdmin::executor.target_type(), before.target_type());
}
