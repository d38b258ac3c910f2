/*
 * Checks the palette layer: that the one extra theme's colour pairs meet their contrast minimums,
 * that the incoming tint is derived from an accent, that a palette object keeps the theme that was
 * current when it was built, and that the fixed status and action colour maps share colours where
 * they should. The palette test installs the kit with the extra themes and switches the current
 * theme, so it changes global theme state.
 */
#include "Look/VellColors.h"
#include "Kit/Kit.h"
#include "Look/VellThemes.h"

#include <gtest/gtest.h>

using RGB = CRVNTheme::RGB;

TEST(VellColors, TitaniumVellIsReadable)
{
    // The extras list must hold exactly one theme, so first() below is that theme and nothing
    // else.
    ASSERT_EQ(VellThemes::extras().size(), 1);
    const CRVNTheme& t = VellThemes::extras().first();
    EXPECT_EQ(t.id, "titanium-vell");
    EXPECT_EQ(t.name, "Titanium Vell");
    EXPECT_EQ(t.family, CRVNTheme::Family::extra);
    // Each pair carries both a floor and the ratio measured today. A colour change that still
    // clears the floor but moves the ratio by more than 0.01 fails too, and the table must then be
    // updated on purpose.
    const struct {
        RGB a;
        RGB b;
        double minimum;
        double measured;
    } pairs[] = {
        {t.text, t.bg, 7, 17.33},
        {t.text, t.panelTop, 4.5, 10.33},
        {t.dim, t.panelBottom, 4.5, 8.44},
        {RGB::hex(0xFFFFFF), t.accent, 4.5, 5.04},
    };
    for (const auto& p : pairs) {
        EXPECT_GE(RGB::contrast(p.a, p.b), p.minimum);
        EXPECT_NEAR(RGB::contrast(p.a, p.b), p.measured, 0.01);
    }
}

TEST(VellColors, IncomingTintOfTheAccent)
{
    // Three accents, including pure white and pure black, pin the tint function at its extremes as
    // well as at the titanium accent.
    const struct {
        RGB accent;
        RGB incoming;
    } cases[] = {
        {RGB::hex(0x0B7A8A), {0.184, 0.721, 0.783}},
        {RGB::hex(0xFFFFFF), {0.615, 0.956, 0.989}},
        {RGB::hex(0x000000), {0.165, 0.506, 0.539}},
    };
    for (const auto& c : cases) {
        const RGB in = VellColors::incomingFor(c.accent);
        EXPECT_NEAR(in.r, c.incoming.r, 0.001);
        EXPECT_NEAR(in.g, c.incoming.g, 0.001);
        EXPECT_NEAR(in.b, c.incoming.b, 0.001);
    }
    // The outgoing colour is fixed and does not follow the accent.
    EXPECT_EQ(VellColors().outgoing(), QColor::fromRgbF(1.0f, 0.7f, 0.3f));
}

TEST(VellColors, PaletteKeepsTheThemeItWasMadeIn)
{
    // The default ID is set before install, and install is given the extras, so titanium exists
    // when it is made current below.
    CRVNThemes::setDefaultID(VellThemes::titaniumID);
    CRVNKit::install(std::nullopt, {}, VellThemes::extras());
    CRVNThemes::setCurrentID("rose-gold");
    // Built while rose-gold is current; the checks below show it still reports rose-gold's accent
    // after the theme changes.
    const VellColors before;
    CRVNThemes::setCurrentID(VellThemes::titaniumID);
    const VellColors after;
    EXPECT_EQ(before.accent(), RGB::hex(0xE0789A).color());
    EXPECT_EQ(after.accent(), RGB::hex(0x0B7A8A).color());
    EXPECT_EQ(after.text(), RGB::hex(0xF2F7FA).color());
    ASSERT_FALSE(CRVNThemes::all().isEmpty());
    // The extra theme is appended after the kit's own themes, so it is the last entry of all().
    EXPECT_EQ(CRVNThemes::all().last().id, VellThemes::titaniumID);
}

TEST(VellColors, FixedColourMaps)
{
    // These equalities tie the maps together: an unknown check shares the learned app's colour,
    // and a new, allowed or suspicious app shares the alert, allow or block rule colour.
    EXPECT_EQ(VellColors::status(CheckStatus::unknown), VellColors::appStatus(AppStatus::learned));
    EXPECT_EQ(VellColors::appStatus(AppStatus::new_), VellColors::action(RuleAction::alert));
    EXPECT_EQ(VellColors::appStatus(AppStatus::allowed), VellColors::action(RuleAction::allow));
    EXPECT_EQ(VellColors::appStatus(AppStatus::suspicious), VellColors::action(RuleAction::block));
    EXPECT_EQ(VellColors::status(CheckStatus::warning), VellColors::systemOrange());
    EXPECT_EQ(VellColors::status(CheckStatus::good), QColor::fromRgbF(0.28f, 0.85f, 0.48f));
    EXPECT_EQ(VellColors::action(RuleAction::block), QColor::fromRgbF(0.9f, 0.28f, 0.3f));
}
