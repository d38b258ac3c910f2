/*
 * Tests for CRVNTheme and the CRVNThemes registry: the built-in list and its order, family names
 * and their exact-text parsing, luminance and contrast maths, and equality by id. They also cover
 * registration that ignores ids already taken, and how the current theme is resolved from the
 * stored setting and the default id.
 */
#include "Kit/Theme.h"
#include "Kit/KitHost.h"
#include "Platform/Settings.h"

#include <gtest/gtest.h>

using RGB = CRVNTheme::RGB;
using Family = CRVNTheme::Family;

namespace {

// An extra-family theme named by its upper-cased id, with fixed colours apart from the accent, so
// two results differ only in id and accent.
CRVNTheme theme(const QString& id, quint32 accent = 0x0B7A8A)
{
    return {id,
            id.toUpper(),
            Family::extra,
            RGB::hex(0x000000),
            RGB::hex(0x111111),
            RGB::hex(0x222222),
            RGB::hex(0xFFFFFF),
            RGB::hex(0xAAAAAA),
            RGB::hex(accent)};
}

// The ids in list order, so whole lists compare at once.
QStringList ids(const QList<CRVNTheme>& themes)
{
    QStringList list;
    for (const CRVNTheme& t : themes)
        list << t.id;
    return list;
}

} // namespace

TEST(Theme, BuiltInThemesInMenuOrder)
{
    const QList<CRVNTheme>& themes = CRVNThemes::builtIn();
    EXPECT_EQ(ids(themes), QStringList({"cobalt-gunmetal", "candy-red-titanium", "rose-gold", "lavender-pearl",
                                        "midnight-black", "brushed-gray"}));
    EXPECT_EQ(themes[0].name, "Cobalt Gunmetal");
    EXPECT_EQ(themes[5].family, Family::gray);
    EXPECT_EQ(themes[4].bg, RGB::hex(0x050506));
    EXPECT_EQ(themes[1].accent, RGB::hex(0xD3262E));
    // Every built-in theme is dark: light text on a dark background.
    for (const CRVNTheme& t : themes)
        EXPECT_GT(t.text.luminance(), 0.8) << t.id.toStdString();
    const CVKitTheme kit = themes[2].kitTheme();
    EXPECT_EQ(kit.accent, RGB::hex(0xE0789A).color());
    EXPECT_EQ(kit.rim, QColor::fromRgbF(1, 1, 1, 0.25f));
}

TEST(Theme, FamilyTexts)
{
    const struct {
        const char* text;
        std::optional<Family> family;
    } cases[] = {
        {"masculine", Family::masculine}, {"feminine", Family::feminine},
        {"black", Family::black},         {"gray", Family::gray},
        {"extra", Family::extra},         {"Gray", std::nullopt},
        {"grey", std::nullopt},           {"", std::nullopt},
        {" gray", std::nullopt},
    };
    for (const auto& c : cases) {
        // Parsing is exact, so case, spelling and spaces must all match; each known family's text
        // round-trips.
        EXPECT_EQ(CRVNTheme::familyFromText(QString::fromUtf8(c.text)), c.family) << c.text;
        if (c.family) {
            EXPECT_EQ(CRVNTheme::familyText(*c.family), QString::fromUtf8(c.text));
        }
    }
}

TEST(Theme, ColourMaths)
{
    const RGB white = RGB::hex(0xFFFFFF);
    const RGB black = RGB::hex(0x000000);
    // hex ignores the bits above the low 24, so the 0xAB byte drops out.
    EXPECT_EQ(RGB::hex(0xAB123456), RGB::hex(0x123456));
    EXPECT_DOUBLE_EQ(RGB::hex(0x123456).g, 0x34 / 255.0);
    const struct {
        RGB a;
        RGB b;
        double contrast;
    } cases[] = {
        {white, black, 21.0},
        {black, white, 21.0},
        {RGB::hex(0x777777), RGB::hex(0x777777), 1.0},
        // Cobalt Gunmetal's white on accent, known to be below 4.5.
        {white, RGB::hex(0x2F7BF2), 4.01},
        // The channel threshold: 10/255 is below 0.03928 and takes the linear branch.
        {RGB::hex(0x0A0A0A), black, (10 / 255.0 / 12.92 + 0.05) / 0.05},
    };
    // Contrast is the same with its arguments swapped: 21 for white on black and 1 for a colour on
    // itself; 0.01 covers the rounded 4.01.
    for (const auto& c : cases)
        EXPECT_NEAR(RGB::contrast(c.a, c.b), c.contrast, 0.01);
    EXPECT_NEAR(RGB::hex(0xFF0000).luminance(), 0.2126, 1e-12);
    EXPECT_NEAR(RGB::hex(0x0000FF).luminance(), 0.0722, 1e-12);
}

TEST(Theme, EqualityByIdOnly)
{
    // The accents differ, yet the themes compare equal because only the id is compared.
    EXPECT_EQ(theme("same", 0x112233), theme("same", 0x445566));
    EXPECT_FALSE(theme("one") == theme("two"));
}

TEST(Theme, RegistrySkipsTakenIds)
{
    const qsizetype before = CRVNThemes::all().size();
    CRVNTheme rose = theme("rose-gold", 0x00FF00);
    // The first call adds reg-a and reg-b only: rose-gold is held by a built-in, and the second
    // reg-a by the first. The second call adds nothing, so the count rises by two.
    CRVNThemes::registerThemes({theme("reg-a"), rose, theme("reg-b"), theme("reg-a", 0x123456)});
    CRVNThemes::registerThemes({theme("reg-a"), theme("reg-b")});
    const QList<CRVNTheme> all = CRVNThemes::all();
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_EQ(ids(all.mid(before)), QStringList({"reg-a", "reg-b"}));
    // A built-in theme cannot be replaced, and the first registration wins.
    EXPECT_EQ(CRVNThemes::named("rose-gold").accent, RGB::hex(0xE0789A));
    EXPECT_EQ(CRVNThemes::named("reg-a").accent, RGB::hex(0x0B7A8A));
}

TEST(Theme, ResolutionFallsBack)
{
    CRVNThemes::registerThemes({theme("res-extra")});
    const QString savedDefault = CRVNThemes::defaultID();
    // With nothing stored, the current theme is whatever default is set next.
    Settings::shared().remove(CRVNThemes::key);

    CRVNThemes::setDefaultID("res-extra");
    EXPECT_EQ(CRVNThemes::currentID(), "res-extra");
    EXPECT_EQ(CRVNThemes::current().id, "res-extra");

    const struct {
        QVariant stored;
        const char* defaultID;
        const char* current;
    } cases[] = {
        {QString("midnight-black"), "res-extra", "midnight-black"},
        {QString("no-such-theme"), "res-extra", "res-extra"},
        {QString("MIDNIGHT-BLACK"), "res-extra", "res-extra"},
        {QString("no-such-theme"), "also-missing", "cobalt-gunmetal"},
        {QString(""), "rose-gold", "rose-gold"},
        // Not a text: as if nothing were stored.
        {42, "lavender-pearl", "lavender-pearl"},
    };
    // A known stored id wins. An unknown or differently cased one falls to the default, and when
    // the default is unknown too the result is cobalt-gunmetal.
    for (const auto& c : cases) {
        Settings::shared().setValue(CRVNThemes::key, c.stored);
        CRVNThemes::setDefaultID(c.defaultID);
        EXPECT_EQ(CRVNThemes::current().id, c.current) << c.stored.toString().toStdString();
        // The kit's hook resolves the same theme.
        EXPECT_EQ(CRVNKitHost::theme().accent, CRVNThemes::named(c.current).accent.color());
    }
    // The stored text itself is never corrected.
    EXPECT_EQ(Settings::shared().value(CRVNThemes::key).toInt(), 42);
    CRVNThemes::setCurrentID("brushed-gray");
    EXPECT_EQ(Settings::shared().value(CRVNThemes::key).toString(), "brushed-gray");
    // Puts back the default that was in effect before, for later tests.
    CRVNThemes::setDefaultID(savedDefault);
}
