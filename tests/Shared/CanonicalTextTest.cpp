/*
 * Checks that CanonicalText orders strings by Unicode code point rather than by UTF-16 unit, and
 * that it writes the shortest decimal text for doubles, both plain and with a forced fractional
 * part.
 */
#include "Shared/CanonicalText.h"

#include <gtest/gtest.h>

TEST(CanonicalTextTest, CodePointOrderPutsAstralCharactersLast)
{
    const QString astral = QString::fromUcs4(U"\U0001F600"); // a surrogate pair in UTF-16
    const QString high = QString::fromUcs4(U"\uFF21");       // above the surrogate range
    // U+1F600 is stored with a leading surrogate unit below 0xFF21, so QString's unit-by-unit
    // compare puts it first.
    EXPECT_LT(astral.compare(high), 0);                      // UTF-16 order gets it wrong
    EXPECT_GT(CanonicalText::compareCodePoints(astral, high), 0);
    EXPECT_LT(CanonicalText::compareCodePoints(u"Mail", u"Maps"), 0);
    // A string that is a prefix of another sorts before it.
    EXPECT_LT(CanonicalText::compareCodePoints(u"Mail", u"Mail2"), 0);
    EXPECT_EQ(CanonicalText::compareCodePoints(u"Mail", u"Mail"), 0);
}

TEST(CanonicalTextTest, ShortestDecimals)
{
    // The with-fraction form adds ".0" only to whole numbers; exponent forms such as 1e+300 are
    // left unchanged.
    const struct {
        double value;
        const char* plain;
        const char* withFraction;
    } cases[] = {
        {3, "3", "3.0"},
        {-2, "-2", "-2.0"},
        {0.1, "0.1", "0.1"},
        {1.3, "1.3", "1.3"},
        {1719914400.5, "1719914400.5", "1719914400.5"},
        {1e300, "1e+300", "1e+300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CanonicalText::shortestDecimal(c.value), QString::fromLatin1(c.plain));
        EXPECT_EQ(CanonicalText::shortestDecimalWithFraction(c.value), QString::fromLatin1(c.withFraction));
    }
}
