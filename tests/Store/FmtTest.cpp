/*
 * Pins the text Fmt produces for byte counts, rates, relative ages and clock times. SetUp fixes
 * the C locale and TearDown returns to the system locale, so results do not depend on the machine.
 * Times are built from the shared noon constant, so results do not depend on when the test runs.
 */
#include "Store/Fmt.h"

#include "Capture/NetPrinters.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

class FmtTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    static constexpr double noon = TestSupport::noon;
};

TEST_F(FmtTest, BytesUseDecimalMultiples)
{
    // Multiples are of 1000, not 1024, so 1024 bytes shows as 1 KB. KB are whole numbers (1536
    // rounds to 2 KB), and 999999 carries up to 1 MB instead of showing 1000 KB. MB and up keep up
    // to three significant digits (2345678901 gives 2.35 GB).
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},
        {999, "999 bytes"},      {1000, "1 KB"},
        {1024, "1 KB"},          {1536, "2 KB"},
        {999499, "999 KB"},      {999999, "1 MB"},
        {1500000, "1.5 MB"},     {1000000, "1 MB"},
        {2345678901, "2.35 GB"}, {-1500, "-2 KB"},
        {4000000000000, "4 TB"}, {std::numeric_limits<qint64>::max(), "9.22 EB"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(Fmt::bytes(count), QString::fromLatin1(text)) << count;
}

TEST_F(FmtTest, RateTruncatesToWholeBytes)
{
    EXPECT_EQ(Fmt::rate(0), QStringLiteral("0 bytes/s"));
    // Fractions of a byte are cut, not rounded: 0.99 gives 0 bytes/s, and 1536.9 formats as 1536
    // bytes.
    EXPECT_EQ(Fmt::rate(0.99), QStringLiteral("0 bytes/s"));
    EXPECT_EQ(Fmt::rate(1536.9), Fmt::bytes(1536) + QStringLiteral("/s"));
    EXPECT_EQ(Fmt::rate(1024), QStringLiteral("1 KB/s"));
}

TEST_F(FmtTest, AgoCountsWholeUnits)
{
    // Ages are floored to whole units: 3599 s is still 59 min and 86399 s is 23 h. Anything under
    // a minute, including a negative age (a time after now), reads as just now.
    const std::pair<double, const char*> cases[] = {
        {0, "just now"},     {59.9, "just now"}, {60, "1 min ago"},        {3599, "59 min ago"}, {3600, "1 h ago"},
        {86399, "23 h ago"}, {86400, "1 d ago"}, {10 * 86400, "10 d ago"}, {-60, "just now"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(Fmt::ago(noon - seconds, noon), QString::fromLatin1(text)) << seconds;
}

TEST_F(FmtTest, TimeHasSecondsAndNoDateWhileDateTimeHasTheDateAndNoSeconds)
{
    EXPECT_EQ(Fmt::time(noon + 5), QStringLiteral("12:00:05"));
    EXPECT_EQ(Fmt::dateTime(noon + 5), QStringLiteral("2 Jul 2024 12:00"));
    // Same instant under two other locales: the order of time and date parts and the AM/PM marker
    // follow the default locale set here.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Fmt::time(noon + 5), QStringLiteral("12:00:05 PM"));
    EXPECT_EQ(Fmt::dateTime(noon + 5), QStringLiteral("Jul 2, 2024 12:00 PM"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Fmt::time(noon + 5), QStringLiteral("12:00:05"));
    EXPECT_EQ(Fmt::dateTime(noon + 5), QStringLiteral("2. Juli 2024 12:00"));
}

} // namespace
