/*
 * Tests the preference readers and the small Base helpers. VellPrefs readers clamp, accept only
 * certain values or fall back to defaults for anything stored under their keys, including
 * hand-edited numbers out of range. Other tests cover the database path from PM_DB_PATH, VellError
 * descriptions and equality, Opener::first's order of attempts, and that VellMutation names do not
 * switch anything on.
 */
#include "Base/VellPrefs.h"
#include "Base/Opener.h"
#include "Base/VellInfo.h"
#include "Base/VellMutation.h"
#include "Platform/Settings.h"
#include "Shared/VellError.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Removes every key a test may write, so each test starts from the defaults.
class PrefsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const QString& key : {VellPrefs::pollKey, VellPrefs::monitorKey, VellPrefs::notifyKey,
                                   VellPrefs::ownerAutoKey, VellPrefs::rdnsKey, VellPrefs::devNotesKey,
                                   VellPrefs::keepWatchingKey, VellPrefs::startAtLoginKey, VellPrefs::historyDaysKey})
            Settings::shared().remove(key);
    }
    void store(const QString& key, const QVariant& v) { Settings::shared().setValue(key, v); }
};

TEST_F(PrefsTest, PollIntervalIsClampedAndZeroMeansThree)
{
    EXPECT_EQ(VellPrefs::pollSeconds(), 3);
    const struct {
        QVariant stored;
        double expected;
    } cases[] = {
        {0, 3}, {0.5, 1}, {-5, 1}, {1, 1}, {12.5, 12.5}, {45, 30},
    };
    for (const auto& c : cases) {
        store(VellPrefs::pollKey, c.stored);
        EXPECT_EQ(VellPrefs::pollSeconds(), c.expected) << c.stored.toString().toStdString();
    }
}

// Only the offered choices are read: 0, 30, 365 and the default 90. 7, 30.5, the text "30", true
// and 2^32 + 30 all read as 90, so a large value is not cut down to 30. A whole double such as
// 30.0 is accepted.
TEST_F(PrefsTest, HistoryDaysReadsOnlyTheChoices)
{
    EXPECT_EQ(VellPrefs::historyDays(), 90);
    const struct {
        QVariant stored;
        int expected;
    } cases[] = {
        {7, 90},    {0, 0},
        {365, 365}, {30.0, 30},
        {30.5, 90}, {QStringLiteral("30"), 90},
        {true, 90}, {QVariant::fromValue<qint64>(4294967296LL + 30), 90},
    };
    for (const auto& c : cases) {
        store(VellPrefs::historyDaysKey, c.stored);
        EXPECT_EQ(VellPrefs::historyDays(), c.expected) << c.stored.toString().toStdString();
    }
    VellPrefs::setHistoryDays(7);
    // An unoffered 7 is not stored as 7: the value read back is the default 90.
    EXPECT_EQ(Settings::shared().value(VellPrefs::historyDaysKey).toInt(), 90);
    VellPrefs::setHistoryDays(30);
    EXPECT_EQ(VellPrefs::historyDays(), 30);
}

// A hand-edited preferences file may hold any number at all: numbers no
// reader can use read as the preference's default, and none of them may
// reach an undefined conversion.
TEST_F(PrefsTest, NumbersOutOfEveryRangeReadAsTheDefault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each stored number, and what the poll interval, the history days and
    // two Booleans (defaults true and false) read from it.
    const struct {
        QVariant stored;
        double poll;
        int days;
        bool monitorOn, ownerAuto;
    } cases[] = {
        {1e300, 30, 90, true, false},
        {-1e300, 1, 90, true, false},
        {3e9, 30, 90, true, false},
        {-3e9, 1, 90, true, false},
        {4294967296.0 + 30, 30, 90, true, false},
        {QVariant::fromValue<qint64>(4294967296LL + 90), 30, 90, true, false},
        {QVariant::fromValue<quint64>(std::numeric_limits<quint64>::max()), 30, 90, true, false},
        {nan, 3, 90, true, false},
        {inf, 3, 90, true, false},
        {-inf, 3, 90, true, false},
        {QStringLiteral("1e999"), 3, 90, true, false},
    };
    for (const auto& c : cases) {
        const std::string shown = c.stored.toString().toStdString();
        for (const QString& key :
             {VellPrefs::pollKey, VellPrefs::historyDaysKey, VellPrefs::monitorKey, VellPrefs::ownerAutoKey})
            store(key, c.stored);
        EXPECT_EQ(VellPrefs::pollSeconds(), c.poll) << shown;
        EXPECT_EQ(VellPrefs::historyDays(), c.days) << shown;
        EXPECT_EQ(VellPrefs::monitorOn(), c.monitorOn) << shown;
        EXPECT_EQ(VellPrefs::ownerAuto(), c.ownerAuto) << shown;
    }
}

// A Boolean reads a bool, or a number as nonzero (2 is true, 0 is false). Text such as "no" and a
// list fall back to the default.
TEST_F(PrefsTest, BooleansFallBackToTheirDefaults)
{
    EXPECT_TRUE(VellPrefs::monitorOn());
    EXPECT_TRUE(VellPrefs::notifyOn());
    EXPECT_TRUE(VellPrefs::rdnsOn());
    EXPECT_TRUE(VellPrefs::keepWatching());
    EXPECT_FALSE(VellPrefs::ownerAuto());
    EXPECT_FALSE(VellPrefs::startAtLogin());
    EXPECT_FALSE(VellPrefs::devNotes());

    store(VellPrefs::keepWatchingKey, false);
    EXPECT_FALSE(VellPrefs::keepWatching());
    store(VellPrefs::keepWatchingKey, QStringLiteral("no"));
    EXPECT_TRUE(VellPrefs::keepWatching());
    store(VellPrefs::keepWatchingKey, 0);
    EXPECT_FALSE(VellPrefs::keepWatching());
    store(VellPrefs::keepWatchingKey, 2);
    EXPECT_TRUE(VellPrefs::keepWatching());
    store(VellPrefs::monitorKey, QVariantList{1});
    EXPECT_TRUE(VellPrefs::monitorOn());

    VellPrefs::setStartAtLogin(true);
    EXPECT_TRUE(VellPrefs::startAtLogin());
    store(VellPrefs::devNotesKey, true);
    EXPECT_TRUE(VellPrefs::devNotes());
}

// After sync, the file must hold false as a JSON Boolean, not text or a number. A missing file
// gives empty bytes, which fails the check.
TEST_F(PrefsTest, BooleansSurviveTheFileWithTheirType)
{
    VellPrefs::setKeepWatching(false);
    Settings::shared().sync();
    const QByteArray file = QFile::exists(Settings::shared().fileName())
        ? [] { QFile f(Settings::shared().fileName()); f.open(QIODevice::ReadOnly); return f.readAll(); }()
        : QByteArray();
    EXPECT_TRUE(file.contains("\"pm.keepWatching\": false")) << file.toStdString();
}

// An unset or empty PM_DB_PATH gives the default file in the data folder, and any other value is
// used as it stands.
TEST(VellInfoTest, DatabasePathFollowsTheEnvironment)
{
    const QString normal = QDir(VellInfo::dataFolder()).filePath("Portmoor.sqlite");
    const struct {
        std::optional<QByteArray> value;
        QString path;
    } cases[] = {{"", normal}, {"/tmp/elsewhere/x.sqlite", "/tmp/elsewhere/x.sqlite"}, {std::nullopt, normal}};
    for (const auto& c : cases) {
        const auto env = TestSupport::Scoped::env("PM_DB_PATH", c.value);
        EXPECT_EQ(VellInfo::databasePath(), c.path);
    }
    EXPECT_TRUE(VellInfo::dataFolder().endsWith("/CRVN Portmoor"));
}

// database prefixes its text, invalid and refused pass it through, what() matches the description,
// and equality compares the kind as well as the text.
TEST(VellErrorTest, DescriptionsAndEquality)
{
    EXPECT_EQ(VellError::database("disk I/O error").errorDescription(),
              "The database reported a problem: disk I/O error");
    EXPECT_EQ(VellError::invalid("T").errorDescription(), "T");
    EXPECT_EQ(VellError::refused("T").errorDescription(), "T");
    EXPECT_FALSE(VellError::invalid("T") == VellError::refused("T"));
    EXPECT_TRUE(VellError::invalid("T") == VellError::invalid("T"));
    EXPECT_STREQ(VellError::database("x").what(), "The database reported a problem: x");
}

// Links are tried in order until one opens: a then b, never c. An empty list tries nothing and
// returns false. Scoped restores Opener::open when the block ends, so the last check uses the
// default.
TEST(OpenerTest, FirstStopsAtTheFirstLinkThatOpens)
{
    {
        QList<QUrl> tried;
        const TestSupport::Scoped open(Opener::open, [&](const QUrl& u) {
            tried.append(u);
            return u.path() == "b";
        });
        EXPECT_FALSE(Opener::first({}));
        EXPECT_TRUE(tried.isEmpty());
        EXPECT_TRUE(Opener::first({QUrl("x:a"), QUrl("x:b"), QUrl("x:c")}));
        EXPECT_EQ(tried.size(), 2);
    }
    // Settings-pane links have no handler here: the default says so.
    EXPECT_FALSE(Opener::openWithDesktop(QUrl("x-apple.systempreferences:com.apple.preference.security")));
}

// A name placed in active() still reads off through on(). The set is cleared so that later tests
// are not affected.
TEST(VellMutationTest, NamesAreOnlyAnnounced)
{
    VellMutation::active().insert("skip-learning");
    EXPECT_FALSE(VellMutation::on("skip-learning"));
    VellMutation::active().clear();
}

} // namespace
