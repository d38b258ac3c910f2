/*
 * Checks two small display helpers against table-driven expectations. The first is the
 * port-to-name lookup, which answers only for a fixed set of ports. The second is the rule badge:
 * its label and tooltip depend on the rule's action, and its widget form must escape markup in the
 * tooltip and size itself to what it shows. Rules come from the shared Rows builders.
 */
#include "Rows.h"

#include "Base/VellInfo.h"
#include "Screens/PortNames.h"
#include "Screens/RuleBadge.h"

#include <gtest/gtest.h>

TEST(PortNames, KnownPortsOnly)
{
    // Each pair is an input port and the name expected for it. No port, zero, a negative port and
    // an unlisted port such as 8000 must all give no name.
    const QList<std::pair<std::optional<qint64>, std::optional<QString>>> cases{
        {std::nullopt, std::nullopt},
        {443, "Secure web (HTTPS)"},
        {0, std::nullopt},
        {8000, std::nullopt},
        {-443, std::nullopt},
        {587, "Email sending"},
        {25, "Email sending (SMTP)"},
        {20, "FTP data"},
        {5223, "Apple Push Notifications"},
        {8443, "Secure web (alternate)"},
    };
    for (const auto& [port, name] : cases)
        EXPECT_EQ(PortNames::name(port), name) << port.value_or(-1);
    int known = 0;
    // Scanning the whole 16-bit port range pins the number of named ports, so adding or dropping
    // an entry breaks this count.
    for (qint64 port = 0; port < 65536; ++port)
        known += PortNames::name(port).has_value();
    EXPECT_EQ(known, 26);
}

TEST(RuleBadge, LabelAndTooltipPerAction)
{
    const Rule allow = Rows::rule(RuleAction::allow, "mail.example");
    const Rule alert = Rows::rule(RuleAction::alert);
    const Rule block = Rows::rule(RuleAction::block);
    struct Case {
        std::optional<Rule> rule;
        QString label;
        QString tooltip;
    };
    const QList<Case> cases{
        {std::nullopt, "—", ""},
        {allow, "Allow", "Allow: Mail → mail.example"},
        {alert, "Alert me", "Alert me: Mail → Anywhere"},
        // Nothing enforces a block rule yet: the tooltip says so instead of
        // the summary.
        {block, "Block (pending)", VellInfo::blockingPending},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RuleBadge::label(c.rule), c.label);
        EXPECT_EQ(RuleBadge::tooltip(c.rule), c.tooltip);
        // Building the widget checks that the badge carries a tooltip exactly when the free
        // tooltip function gives a non-empty one.
        RuleBadge badge(c.rule);
        EXPECT_EQ(badge.toolTip().isEmpty(), c.tooltip.isEmpty()) << c.label.toStdString();
    }
}

TEST(RuleBadge, TooltipShowsMarkupAsText)
{
    RuleBadge badge(Rows::rule(RuleAction::allow, "<b>x</b>.example"));
    // The host goes into the tooltip with its angle brackets turned into entities, so it shows as
    // literal text rather than bold markup.
    EXPECT_TRUE(badge.toolTip().contains("&lt;b&gt;x&lt;/b&gt;.example"));
    EXPECT_FALSE(badge.toolTip().contains("<b>"));
    badge.setRule(std::nullopt);
    EXPECT_TRUE(badge.toolTip().isEmpty());
    // The badge is as wide as what it shows.
    const int dash = badge.sizeHint().width();
    badge.setRule(Rows::rule(RuleAction::block));
    EXPECT_GT(badge.sizeHint().width(), dash);
}
