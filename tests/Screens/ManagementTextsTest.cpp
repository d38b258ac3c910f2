/*
 * Checks the plain text and value helpers behind the Security Check, firewall and settings screens
 * without building any widget. They cover scores turned into ring labels, values and headlines,
 * and statuses turned into badge symbols and advice colours. Check items become firewall switch
 * rows with their changes, app paths become names and pill texts, and stored settings become poll
 * labels, slider positions and history retention texts. Most tests are tables run in a loop, and
 * each expectation streams its input so a failing case names itself.
 */
#include "Kit/Symbols.h"
#include "Look/VellColors.h"
#include "Screens/FirewallRows.h"
#include "Screens/SecurityTexts.h"
#include "Screens/SettingsTexts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Only the id and state matter to the switch cases below; other fields keep their defaults.
SecurityItem itemWith(const QString& id, const QString& state)
{
    SecurityItem item;
    item.id = id;
    item.state = state;
    return item;
}

} // namespace

// A 0 of 0 score is the state before any check: it gets a placeholder label, a value of 0 rather
// than a division by zero, and a checking headline. Otherwise the value is good over total (7 of 8
// gives 0.875) and the headline counts total minus good (8 - 5 = 3 settings). 1 of 1 also reads as
// all good, so the full-score headline does not depend on there being eight items.
TEST(SecurityTexts, HeadlineAndRingByScore)
{
    struct Case {
        int good, total;
        const char* label;
        double value;
        const char* headline;
    };
    const Case cases[] = {
        {0, 0, "\u2013", 0, "Checking your Mac\u2026"},
        {8, 8, "8/8", 1, "Your Mac's built-in protections look good."},
        {7, 8, "7/8", 7.0 / 8, "1 setting worth a look."},
        {5, 8, "5/8", 5.0 / 8, "3 settings worth a look."},
        {0, 8, "0/8", 0, "8 settings worth a look."},
        {1, 1, "1/1", 1, "Your Mac's built-in protections look good."},
    };
    for (const Case& c : cases) {
        const SecurityCheck::Score score{c.good, c.total};
        EXPECT_EQ(SecurityTexts::ringLabel(score), QString::fromUtf8(c.label)) << c.good << "/" << c.total;
        EXPECT_DOUBLE_EQ(SecurityTexts::ringValue(score), c.value) << c.good << "/" << c.total;
        EXPECT_EQ(SecurityTexts::headline(score), QString::fromUtf8(c.headline)) << c.good << "/" << c.total;
    }
    // The recheck button's title follows whether a check is running.
    EXPECT_EQ(SecurityTexts::recheckTitle(false), "Check Again");
    EXPECT_EQ(SecurityTexts::recheckTitle(true), QString::fromUtf8("Checking\u2026"));
}

TEST(SecurityTexts, BadgesAndAdviceColoursByStatus)
{
    const VellColors colors;
    const QColor orange = VellColors::status(CheckStatus::warning);
    struct Case {
        CheckStatus status;
        const char* symbol;
        QColor advice;
    };
    const Case cases[] = {
        {CheckStatus::good, "checkmark", colors.dim()},
        {CheckStatus::warning, "exclamationmark", orange},
        // Bad items keep the red badge but their advice reads in orange.
        {CheckStatus::bad, "exclamationmark", orange},
        {CheckStatus::info, "info", VellColors::status(CheckStatus::info)},
        {CheckStatus::unknown, "questionmark", VellColors::status(CheckStatus::unknown)},
    };
    for (const Case& c : cases) {
        const QString name = CheckStatuses::text(c.status);
        EXPECT_EQ(SecurityTexts::badgeSymbol(c.status), c.symbol) << name.toStdString();
        EXPECT_TRUE(Symbols::has(SecurityTexts::badgeSymbol(c.status))) << name.toStdString();
        EXPECT_EQ(SecurityTexts::adviceColor(c.status, colors), c.advice) << name.toStdString();
    }
    // Shows the bad case really differs: its badge colour is not the orange its advice uses.
    EXPECT_NE(VellColors::status(CheckStatus::bad), orange);
}

TEST(FirewallRows, SwitchesFromTheCheck)
{
    using Kind = FirewallChange::Kind;
    // No check yet: all three unknown, nothing to press.
    for (const FirewallRows::Switch& row : FirewallRows::switches({})) {
        EXPECT_FALSE(row.known);
        EXPECT_EQ(row.stateWord(), "Unknown");
        EXPECT_EQ(row.buttonTitle(), QString::fromUtf8("Turn On\u2026"));
        EXPECT_FALSE(row.buttonEnabled(false));
    }

    // The items come out of order and stealth appears twice. The rows still follow the fixed order
    // firewall, stealth, block all, and the later stealth Off is ignored. The lowercase on for
    // blockall counts as off, since only an exact On is on.
    const QList<SecurityItem> items{itemWith("firewall", "Couldn't read"), itemWith("stealth", "On"),
                                    itemWith("blockall", "on"), itemWith("stealth", "Off")};
    const QList<FirewallRows::Switch> rows = FirewallRows::switches(items);
    ASSERT_EQ(rows.size(), 3);
    struct Expect {
        const char* title;
        const char* word;
        const char* button;
        FirewallChange change;
    };
    const Expect expected[] = {
        // Any state but exactly "On" is off, and can be turned on.
        {"Firewall", "Off", "Turn On\u2026", FirewallChange::setFirewall(true)},
        // The first item with the id counts.
        {"Stealth mode", "On", "Turn Off\u2026", FirewallChange::setStealth(false)},
        {"Block all incoming connections", "Off", "Turn On\u2026", FirewallChange::setBlockAll(true)},
    };
    // A known row's button is enabled only when the argument is false, and its change sets the
    // opposite of the current state.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].title, expected[i].title);
        EXPECT_TRUE(rows[i].known);
        EXPECT_EQ(rows[i].stateWord(), expected[i].word) << i;
        EXPECT_EQ(rows[i].buttonTitle(), QString::fromUtf8(expected[i].button)) << i;
        EXPECT_EQ(rows[i].change(), expected[i].change) << i;
        EXPECT_TRUE(rows[i].buttonEnabled(false));
        EXPECT_FALSE(rows[i].buttonEnabled(true));
    }
    // The change also reports its kind, so the stealth row's change is a setStealth.
    EXPECT_EQ(rows[1].change().kind(), Kind::setStealth);
}

TEST(FirewallRows, AppRowTexts)
{
    // countText never makes the noun singular: 1 gives 1 apps.
    EXPECT_EQ(FirewallRows::countText(0), "0 apps");
    EXPECT_EQ(FirewallRows::countText(1), "1 apps");
    EXPECT_EQ(FirewallRows::countText(4), "4 apps");

    // appName takes the last path part and ignores a trailing slash; the root and a path without
    // slashes come back unchanged.
    const std::pair<const char*, const char*> names[] = {
        {"/Applications/Video Call.app", "Video Call.app"},
        {"/Applications/Video Call.app/", "Video Call.app"},
        {"/usr/sbin/smbd", "smbd"},
        {"/", "/"},
        {"relative", "relative"},
    };
    for (const auto& [path, name] : names)
        EXPECT_EQ(FirewallRows::appName(path), name) << path;

    const FirewallAppEntry allowed{"/Applications/Video Call.app", true};
    const FirewallAppEntry blocked{"/usr/sbin/smbd", false};
    EXPECT_EQ(FirewallRows::pillText(true), "ALLOW IN");
    EXPECT_EQ(FirewallRows::pillText(false), "BLOCK INCOMING");
    EXPECT_EQ(FirewallRows::flipTitle(true), QString::fromUtf8("Block\u2026"));
    EXPECT_EQ(FirewallRows::flipTitle(false), QString::fromUtf8("Allow\u2026"));
    // Flipping an allowed app blocks it and flipping a blocked one allows it, both by path.
    EXPECT_EQ(FirewallRows::flipChange(allowed), FirewallChange::blockApp(allowed.path));
    EXPECT_EQ(FirewallRows::flipChange(blocked), FirewallChange::allowApp(blocked.path));
    EXPECT_EQ(FirewallRows::rereadTitle(false), "Read Again");
    EXPECT_EQ(FirewallRows::rereadTitle(true), QString::fromUtf8("Reading\u2026"));
}

TEST(SettingsTexts, IntervalLabelsAndSliderPositions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QVariant stored;
        double inEffect; // what the monitor reads from the same value
        const char* label;
        int position;
    };
    // The label shows a finite stored value as it is, even out of range, so 0 and -4 appear as
    // stored; 1.9 reads as 1 second, with the singular. The slider rounds 1.9 to 2 and clamps to 1
    // through 15, so 0 and -4 give 1 and 20 gives 15. NaN, infinity and 1e300 have no whole number
    // to show, so both use the interval in effect.
    const Case cases[] = {
        {QVariant(), 3, "Look every 3 seconds", 3},
        {QVariant(1.0), 1, "Look every 1 second", 1},
        {QVariant(1.9), 1.9, "Look every 1 second", 2},
        {QVariant(0), 3, "Look every 0 seconds", 1},
        {QVariant(5), 5, "Look every 5 seconds", 5},
        {QVariant(20.0), 20, "Look every 20 seconds", 15},
        {QVariant(-4.0), 1, "Look every -4 seconds", 1},
        // No whole number to show: the interval in effect.
        {QVariant(nan), 3, "Look every 3 seconds", 3},
        {QVariant(inf), 3, "Look every 3 seconds", 3},
        {QVariant(1e300), 30, "Look every 30 seconds", 15},
        {QVariant("fast"), 3, "Look every 3 seconds", 3},
    };
    // Each stored value is parsed once by storedPoll, and both the label and the slider read it
    // alongside the interval the monitor actually uses.
    for (const Case& c : cases) {
        const double stored = SettingsTexts::storedPoll(c.stored);
        EXPECT_EQ(SettingsTexts::intervalLabel(stored, c.inEffect), c.label) << c.stored.toString().toStdString();
        EXPECT_EQ(SettingsTexts::sliderPosition(stored, c.inEffect), c.position) << c.stored.toString().toStdString();
    }
    // A boolean is not taken as a number: storedPoll returns NaN for it.
    EXPECT_TRUE(std::isnan(SettingsTexts::storedPoll(QVariant(true))));

    // Halves round up, so 2.5 gives 3 and 4.5 gives 5; this is not round-half-to-even.
    const std::pair<double, double> rounding[] = {{4.5, 5}, {2.5, 3}, {2.49, 2}, {1, 1}, {14.6, 15}, {3.5, 4}};
    for (const auto& [value, seconds] : rounding)
        EXPECT_EQ(SettingsTexts::roundedSeconds(value), seconds) << value;
}

TEST(SettingsTexts, HistoryChoicesAndRetention)
{
    // The choices pair a day count with its label, with 0 standing for keeping history forever.
    const QList<std::pair<int, QString>> choices{{30, "30 days"}, {90, "90 days"}, {365, "1 year"}, {0, "Forever"}};
    EXPECT_EQ(SettingsTexts::historyChoices(), choices);

    const QString tail =
        " is removed automatically (checked at launch and every hour). Rules, apps and alerts are always kept.";
    struct Case {
        QVariant stored;
        int days;
        int selected;
        QString retention;
    };
    // Only a whole number that fits is taken as days: 45.5, the string 30 and 1e12 all fall back
    // to 90. 45 is off the list, so it is kept as the day count but selects 90 in the menu. Zero
    // gives the keep-until-cleared text.
    const Case cases[] = {
        {QVariant(), 90, 90, "Connection history older than 90 days" + tail},
        {QVariant(30), 30, 30, "Connection history older than 30 days" + tail},
        {QVariant(365), 365, 365, "Connection history older than 1 year" + tail},
        {QVariant(0), 0, 0, "History is kept until you clear it."},
        // Off the list: "90 days" is selected, the text keeps the stored length.
        {QVariant(45), 45, 90, "Connection history older than 45 days" + tail},
        {QVariant(45.5), 90, 90, "Connection history older than 90 days" + tail},
        {QVariant("30"), 90, 90, "Connection history older than 90 days" + tail},
        {QVariant(1e12), 90, 90, "Connection history older than 90 days" + tail},
    };
    for (const Case& c : cases) {
        const int days = SettingsTexts::storedHistoryDays(c.stored);
        EXPECT_EQ(days, c.days) << c.stored.toString().toStdString();
        EXPECT_EQ(SettingsTexts::selectedHistory(days), c.selected) << c.stored.toString().toStdString();
        EXPECT_EQ(SettingsTexts::retentionText(days), c.retention) << c.stored.toString().toStdString();
    }
}

TEST(SettingsTexts, PrivacyTextNamesTheRegistry)
{
    EXPECT_EQ(SettingsTexts::privacyText("rdap.org"),
              QString::fromUtf8("Off by default. When on, each new internet address is sent to the public internet "
                                "registry (RDAP, starting at rdap.org) to find the company that owns it. When off, "
                                "nothing is sent unless you press \u201CWho owns this address?\u201D. Everything else "
                                "stays on this Mac \u2014 there is no account, no tracking and no cloud."));
}
