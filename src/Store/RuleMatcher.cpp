/*
 * Decides which rule governs a connection. RuleSet turns each rule into a RuleCriteria once,
 * orders the enabled ones best first and files their positions under their app key, so decide
 * merges the any-app list with one app's list and stops at the first test that matches. The
 * RuleMatcher functions answer for one rule or a fresh list, and policy hands the enabled allow
 * and block rules to FilterPolicy.
 */
#include "Store/RuleMatcher.h"

#include <algorithm>

namespace {

// QUIC counts as UDP, so a udp rule covers it; ICMP joins the other protocols.
FlowProto flowProto(NetProto proto)
{
    switch (proto) {
    case NetProto::tcp: return FlowProto::tcp;
    case NetProto::udp:
    case NetProto::quic: return FlowProto::udp;
    case NetProto::icmp:
    case NetProto::other: break;
    }
    return FlowProto::other;
}

RuleCriteria testOf(const Rule& rule)
{
    return RuleCriteria(rule.appKey, rule.host, rule.port, rule.proto);
}

} // namespace

RuleSet::RuleSet(const QList<Rule>& rules)
{
    // tests has an entry for every rule, disabled ones too, so its indexes equal list positions;
    // only order leaves out disabled rules.
    std::vector<RuleCriteria> tests;
    std::vector<int> order;
    tests.reserve(size_t(rules.size()));
    for (int i = 0; i < int(rules.size()); ++i) {
        tests.push_back(testOf(rules[i]));
        if (rules[i].enabled)
            order.push_back(i);
    }
    // Comparing one by one in list order, a later rule takes over only when it
    // ranks strictly higher; so the winner is the first rule of the highest
    // rank, and a stable sort by rank gives the order to try them in.
    const auto rank = [&](int i) {
        // Compared as a tuple: weight, then safety (allow 0, alert 1, block 2), then id. Two rules
        // of equal weight, an allow with id 5 and a block with id 3, rank the block first.
        return std::tuple(tests[size_t(i)].weight(), RuleActions::safety(rules[i].action), rules[i].id);
    };
    // Sorted in descending rank; the stable sort keeps ties in list order, so the earlier rule
    // wins.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank(a) > rank(b); });

    tests_.reserve(order.size());
    rules_.reserve(qsizetype(order.size()));
    // Positions follow the sorted order, so a lower position is a better rule and both position
    // lists come out ascending.
    for (int i : order) {
        const int position = int(tests_.size());
        tests_.push_back(std::move(tests[size_t(i)]));
        rules_.append(rules[i]);
        if (rules[i].appKey == u"*")
            anyApp_.push_back(position);
        else
            byApp_[rules[i].appKey].push_back(position);
    }
}

std::optional<Rule> RuleSet::decide(const ConnectionFacts& facts) const
{
    // An app with no rules of its own walks an empty list, held static so the reference outlives
    // this lookup.
    static const std::vector<int> none;
    const auto own = byApp_.constFind(facts.appKey);
    const std::vector<int>& appRules = own == byApp_.cend() ? none : *own;

    const Destination destination(facts.remoteIP, facts.hostName);
    const FlowProto proto = flowProto(facts.proto);
    // Walk the any-app rules and this app's rules together in rank order; the
    // first that applies decides.
    auto a = anyApp_.begin();
    auto b = appRules.begin();
    while (a != anyApp_.end() || b != appRules.end()) {
        // Because positions are ranks, taking the smaller head of the two ascending lists walks
        // both in one best-first order; rules of other apps are in neither list and never tried.
        const bool takeA = b == appRules.end() || (a != anyApp_.end() && *a < *b);
        const int position = takeA ? *a++ : *b++;
        if (tests_[size_t(position)].matches(facts.port, proto, destination))
            return rules_[position];
    }
    return std::nullopt;
}

namespace RuleMatcher {

bool matches(const Rule& rule, const ConnectionFacts& facts)
{
    // The criteria are matched without the app, so the app key is compared here, as RuleSet does
    // through its lists.
    return rule.enabled && (rule.appKey == u"*" || rule.appKey == facts.appKey) &&
           testOf(rule).matches(facts.port, flowProto(facts.proto), Destination(facts.remoteIP, facts.hostName));
}

std::optional<Rule> decide(const QList<Rule>& rules, const ConnectionFacts& facts)
{
    // Builds a RuleSet for this one decision, so every rule is parsed on every call.
    return RuleSet(rules).decide(facts);
}

int specificity(const Rule& rule)
{
    return testOf(rule).weight();
}

bool hostMatches(const QString& pattern, const QString& ip, const std::optional<QString>& name)
{
    return FilterPolicy::hostMatches(pattern, ip, name);
}

FilterPolicy policy(const QList<Rule>& rules)
{
    FilterPolicy p;
    for (const Rule& r : rules) {
        // Disabled and alert rules are left out: the filter policy holds only blocks and allows,
        // each in list order.
        if (!r.enabled || r.action == RuleAction::alert)
            continue;
        const FilterRule f{r.appKey, r.host, r.port, r.proto};
        (r.action == RuleAction::block ? p.blocks : p.allows).append(f);
    }
    return p;
}

} // namespace RuleMatcher
