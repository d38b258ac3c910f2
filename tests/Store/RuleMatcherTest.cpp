/*
 * Exercises rule selection. RuleMatcher::decide picks, among enabled rules matching a connection's
 * app, address or name, port and protocol, the one ranked highest by specificity, then by action
 * safety (block over alert over allow), then by larger id. Each case is also checked against the
 * precompiled RuleSet, against RuleMatcher::matches, and against the filter policy built from the
 * same rules. A randomised test compares RuleSet with a plain loop, and the last test pins how
 * rules split into a policy's block and allow lists.
 */
#include "Store/RuleMatcher.h"
#include "SelfTest/RuleFixture.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using VellSelfTest::rule;

// Attaches a note so that two otherwise identical rules can be told apart in the tie case where
// the id cannot.
Rule noted(Rule r, const char* note)
{
    r.note = note;
    return r;
}

constexpr auto allow = RuleAction::allow;
constexpr auto alert = RuleAction::alert;
constexpr auto block = RuleAction::block;

// What a content filter built from the same rules decides must agree with the
// matcher: the flow is dropped exactly when, among the block and allow rules,
// the deciding one is a block.
void expectPolicyAgrees(const QList<Rule>& rules, const ConnectionFacts& f)
{
    // Alert rules are left out because the policy carries only block and allow lists (see
    // PolicyFromRules). The comparison is therefore with the decision over the remaining rules, so
    // an alert that outranks them must not hide a block from the filter.
    QList<Rule> filterable;
    for (const Rule& r : rules) {
        if (r.action != alert)
            filterable.append(r);
    }
    const auto decided = RuleMatcher::decide(filterable, f);
    // The protocol is passed in its text form from NetProtos::text, so the policy's own protocol
    // text matching is exercised as well.
    const bool drop = RuleMatcher::policy(rules).shouldDrop(f.appKey, std::nullopt, f.remoteIP, f.hostName, f.port,
                                                            NetProtos::text(f.proto));
    EXPECT_EQ(drop, decided && decided->action == block)
        << qPrintable(f.appKey) << " " << qPrintable(f.remoteIP) << " " << qPrintable(f.hostName.value_or("-"));
}

} // namespace

TEST(RuleMatcherTest, DecidesTheCases)
{
    // A TCP connection from com.a to port 443 with both an address and a host name, so name rules
    // and range rules can both compete for it.
    const ConnectionFacts web{
        .appKey = "com.a", .remoteIP = "203.0.113.5", .hostName = "api.site.test", .port = 443, .proto = NetProto::tcp};
    // Copies the shared connection and applies one change, so each case differs from it in a
    // single fact.
    const auto with = [&](auto change) {
        ConnectionFacts f = web;
        change(f);
        return f;
    };
    const struct {
        const char* what;
        QList<Rule> rules;
        ConnectionFacts facts;
        qint64 winner; // 0 = no rule applies
        // Identifies the expected winner when ids are equal. A nonempty note also counts as
        // expecting some rule to win.
        const char* note = "";
    } cases[] = {
        {"no rules", {}, web, 0},
        {"only disabled rules", {rule(1, "*", "*", block, {}, "any", false)}, web, 0},
        {"a disabled rule never applies, however specific",
         {rule(1, "*", "*", alert), rule(2, "com.a", "api.site.test", block, 443, "tcp", false)},
         web,
         1},
        {"one app anywhere (1000) beats any app with name, port and protocol (460)",
         {rule(1, "com.a", "*", allow), rule(2, "*", "api.site.test", block, 443, "tcp")},
         web,
         1},
        {"*.site.test (230) beats a /24 (124)",
         {rule(1, "*", "203.0.113.0/24", block), rule(2, "*", "*.site.test", allow)},
         web,
         2},
        {"without a host name only the range applies",
         {rule(1, "*", "203.0.113.0/24", block), rule(2, "*", "*.site.test", allow)},
         with([](auto& f) { f.hostName.reset(); }),
         1},
        {"a narrower range wins", {rule(1, "*", "203.0.113.0/24", allow), rule(2, "*", "203.0.0.0/8", block)}, web, 1},
        {"an address (400) beats a name (390)",
         {rule(1, "*", "api.site.test", block), rule(2, "*", "203.0.113.5", allow)},
         web,
         2},
        {"equal scores: block over allow",
         {rule(1, "*", "*.site.test", block), rule(2, "*", "*.site.test", allow)},
         web,
         1},
        {"equal scores: block over allow, other order",
         {rule(2, "*", "*.site.test", allow), rule(1, "*", "*.site.test", block)},
         web,
         1},
        {"equal scores and actions: the larger id",
         {rule(9, "*", "*.site.test", alert), rule(3, "*", "*.site.test", alert)},
         web,
         9},
        {"equal scores and actions: the larger id, other order",
         {rule(3, "*", "*.site.test", alert), rule(9, "*", "*.site.test", alert)},
         web,
         9},
        {"all equal: the earlier stays",
         {noted(rule(0, "*", "*.site.test", alert), "first"), noted(rule(0, "*", "*.site.test", alert), "second")},
         web,
         0,
         "first"},
        {"quic meets a udp rule",
         {rule(1, "*", "*", alert, {}, "udp")},
         with([](auto& f) { f.proto = NetProto::quic; }),
         1},
        {"tcp does not meet a udp rule", {rule(1, "*", "*", alert, {}, "udp")}, web, 0},
        {"icmp meets only any-protocol rules",
         {rule(1, "*", "*", block, {}, "tcp"), rule(2, "*", "*", block, {}, "udp"), rule(3, "*", "*", alert)},
         with([](auto& f) {
             f.proto = NetProto::icmp;
             f.port.reset();
         }),
         3},
        {"an unchecked protocol text matches like any",
         {rule(1, "*", "*", block, {}, "TCP")},
         with([](auto& f) { f.proto = NetProto::other; }),
         1},
        {"a port rule needs the connection's port",
         {rule(1, "*", "*", block, 22)},
         with([](auto& f) { f.port.reset(); }),
         0},
        {"ports are compared whole", {rule(1, "*", "*", block, 443)}, with([](auto& f) { f.port = 4294967739LL; }), 0},
        {"names ignore case and end dots",
         {rule(1, "*", "api.site.test", block)},
         with([](auto& f) { f.hostName = "API.Site.TEST."; }),
         1},
        {"a domain does not match a longer word",
         {rule(1, "*", "*.site.test", block)},
         with([](auto& f) { f.hostName = "notsite.test"; }),
         0},
        {"a domain matches itself",
         {rule(1, "*", "*.site.test", block)},
         with([](auto& f) { f.hostName = "site.test"; }),
         1},
        {"names never match without a host name",
         {rule(1, "*", "*.site.test", block), rule(2, "*", "api.site.test", block)},
         with([](auto& f) { f.hostName.reset(); }),
         0},
        {"an IPv4 address is never in an IPv6 range", {rule(1, "*", "::/0", block)}, web, 0},
        {"an IPv4-mapped address equals the IPv4 pattern",
         {rule(1, "*", "203.0.113.5", block)},
         with([](auto& f) { f.remoteIP = "::ffff:203.0.113.5"; }),
         1},
        {"a bracketed IPv6 pattern",
         {rule(1, "*", "[2001:DB8::1]", block)},
         with([](auto& f) { f.remoteIP = "2001:db8::1"; }),
         1},
        {"an unreadable range never matches", {rule(1, "*", "203.0.113.0/33", block)}, web, 0},
        {"an unreadable address meets no range",
         {rule(1, "*", "0.0.0.0/0", block)},
         with([](auto& f) { f.remoteIP = "*"; }),
         0},
        {"app keys are case-sensitive", {rule(1, "com.A", "*", block)}, web, 0},
        {"another app's rule does not apply", {rule(1, "com.b", "*", block), rule(2, "*", "*", alert)}, web, 2},
    };
    for (const auto& c : cases) {
        const auto decided = RuleMatcher::decide(c.rules, c.facts);
        // A winner of 0 stands for no decision. The one case where the winning rule's id is 0 is
        // told apart by its note.
        EXPECT_EQ(decided ? decided->id : 0, c.winner) << c.what;
        // A decision must exist exactly when a winning id or a note is expected. With no note, a
        // winner of 0 demands nullopt.
        EXPECT_EQ(decided.has_value(), c.winner != 0 || *c.note) << c.what;
        if (*c.note && decided) {
            EXPECT_EQ(decided->note, c.note) << c.what;
        }
        // The compiled set gives the same answer as reading the rules afresh.
        EXPECT_EQ(RuleSet(c.rules).decide(c.facts), decided) << c.what;
        if (decided) {
            // Whatever wins must itself match the facts, so ranking never picks a rule that does
            // not apply.
            EXPECT_TRUE(RuleMatcher::matches(*decided, c.facts)) << c.what;
        }
        expectPolicyAgrees(c.rules, c.facts);
    }
}

TEST(RuleMatcherTest, Specificity)
{
    // Scores add up per part. A specific app counts 1000, an exact address 400 and an exact name
    // 390. A *. domain grows by 10 per label (230 for the two-label domain, 260 for five). A range
    // counts 100 plus its prefix length (124 for /24), and an unreadable /33 counts like /0. A
    // port counts 50 and a protocol other than any counts 20, so the last case is 1000 + 390 + 50
    // + 20 = 1460.
    const struct {
        Rule rule;
        int score;
    } cases[] = {
        {rule(1, "*", "*", alert), 0},
        {rule(1, "*", "*.site.test", alert), 230},
        {rule(1, "*", "*.a.b.c.site.test", alert), 260},
        {rule(1, "*", "203.0.113.0/24", alert), 124},
        {rule(1, "*", "10.0.0.0/8", alert), 108},
        {rule(1, "*", "2001:db8::/32", alert), 132},
        {rule(1, "*", "0.0.0.0/0", alert), 100},
        {rule(1, "*", "203.0.113.0/33", alert), 100},
        {rule(1, "*", "192.0.2.10", alert), 400},
        {rule(1, "*", "[2001:db8::1]", alert), 400},
        {rule(1, "*", "api.site.test", alert), 390},
        {rule(1, "com.a", "*", alert), 1000},
        {rule(1, "*", "*", alert, 22), 50},
        {rule(1, "*", "*", alert, {}, "tcp"), 20},
        {rule(1, "com.a", "api.site.test", block, 443, "udp"), 1460},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RuleMatcher::specificity(c.rule), c.score) << qPrintable(c.rule.host);
        // The policy's weight of the same four fields must equal the matcher's score, so filter
        // and matcher rank rules alike.
        EXPECT_EQ(FilterPolicy::weight({c.rule.appKey, c.rule.host, c.rule.port, c.rule.proto}), c.score);
    }
}

// The compiled set ranks rules ahead of time and looks only at the rules for
// the connection's app and for any app; checked here against the plain
// one-by-one comparison over many small, collision-prone rule lists.
TEST(RuleMatcherTest, CompiledSetAgreesWithOneByOneComparison)
{
    // A fixed seed makes each round repeatable when a comparison fails.
    QRandomGenerator rng(20240611);
    // Short lists, with "*" listed twice, make rules often aim at the same target, so the
    // tie-breaks are reached.
    const char* apps[] = {"*", "*", "com.a", "com.b", "/usr/bin/c"};
    const char* hosts[] = {"*",    "*.site.test",   "api.site.test", "203.0.113.0/24", "203.0.113.5",
                           "::/0", "2001:db8::/32", "site.test",     "0.0.0.0/0"};
    const char* protos[] = {"any", "tcp", "udp"};
    const std::optional<qint64> ports[] = {std::nullopt, 443, 53};
    // Includes a text that is not an address, so unreadable remote addresses are covered.
    const char* ips[] = {"203.0.113.5", "203.0.113.9", "2001:db8::1", "198.51.100.1", "not-an-address"};
    const std::optional<QString> names[] = {std::nullopt, "api.site.test", "site.test", "other.test"};
    const NetProto netProtos[] = {NetProto::tcp, NetProto::udp, NetProto::quic, NetProto::icmp};
    const auto pick = [&](const auto& list) { return list[rng.bounded(int(std::size(list)))]; };

    for (int round = 0; round < 200; ++round) {
        QList<Rule> rules;
        // Lists of 0 to 11 rules. Ids from 0 to 3 repeat, so full ties occur, and about one rule
        // in six is disabled.
        const int count = rng.bounded(12);
        for (int i = 0; i < count; ++i)
            rules.append(rule(rng.bounded(4), pick(apps), pick(hosts), RuleActions::allCases[rng.bounded(3)],
                              pick(ports), pick(protos), rng.bounded(6) != 0));
        const RuleSet set(rules);
        for (int j = 0; j < 20; ++j) {
            const ConnectionFacts f{pick(apps), pick(ips), pick(names), pick(ports), pick(netProtos)};
            std::optional<Rule> best;
            for (const Rule& r : rules) {
                if (!RuleMatcher::matches(r, f))
                    continue;
                // Same ranking as the matcher, compared as a tuple of specificity, safety and id.
                // The strict greater-than keeps the earlier rule on a full tie.
                const auto rank = [](const Rule& x) {
                    return std::tuple(RuleMatcher::specificity(x), RuleActions::safety(x.action), x.id);
                };
                if (!best || rank(r) > rank(*best))
                    best = r;
            }
            // The whole Rule is compared, not just its id, so on a full tie RuleSet must also keep
            // the earlier rule.
            ASSERT_EQ(set.decide(f), best) << "round " << round;
            expectPolicyAgrees(rules, f);
        }
    }
}

// Enabled block and allow rules go into blocks and allows in their given order, with an absent
// port kept as nullopt. Alert rules and disabled rules are dropped.
TEST(RuleMatcherTest, PolicyFromRules)
{
    const QList<Rule> rules = {
        rule(1, "*", "203.0.113.0/24", block, {}, "tcp"), rule(2, "com.a", "*", allow),
        rule(3, "*", "*.ads.test", block, 443),           rule(4, "*", "*", alert),
        rule(5, "*", "*", block, {}, "any", false),
    };
    // Holds the clock at noon for the life of this guard, so the generated time can be compared
    // exactly.
    const auto clock = TestSupport::Scoped::clock(TestSupport::noon);
    const FilterPolicy p = RuleMatcher::policy(rules);
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.generated, TestSupport::noon);
    const QList<FilterRule> blocks = {{"*", "203.0.113.0/24", std::nullopt, "tcp"}, {"*", "*.ads.test", 443, "any"}};
    const QList<FilterRule> allows = {{"com.a", "*", std::nullopt, "any"}};
    EXPECT_EQ(p.blocks, blocks);
    EXPECT_EQ(p.allows, allows);
    // Building a policy does not by itself mark the filter active.
    EXPECT_FALSE(VellFilterStatus::isActive);
}
