#include "Store/RuleMatcher.h"

#include <algorithm>

namespace {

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

FlowTest testOf(const Rule& rule) { return FlowTest(rule.appKey, rule.host, rule.port, rule.proto); }

} // namespace

RuleSet::RuleSet(const QList<Rule>& rules)
{
    for (const Rule& r : rules) {
        if (r.enabled)
            ranked_.push_back({r, testOf(r)});
    }
    // Comparing one by one in list order, a later rule takes over only when it
    // ranks strictly higher; so the winner is the first rule of the highest
    // rank, and a stable sort by rank gives the order to try them in.
    std::stable_sort(ranked_.begin(), ranked_.end(), [](const Entry& a, const Entry& b) {
        const auto rank = [](const Entry& e) {
            return std::tuple(e.test.weight(), RuleActions::safety(e.rule.action), e.rule.id);
        };
        return rank(a) > rank(b);
    });
    for (int i = 0; i < int(ranked_.size()); ++i) {
        const QString& app = ranked_[size_t(i)].rule.appKey;
        if (app == u"*")
            anyApp_.push_back(i);
        else
            byApp_[app].push_back(i);
    }
}

std::optional<Rule> RuleSet::decide(const ConnectionFacts& facts) const
{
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
        const bool takeA = b == appRules.end() || (a != anyApp_.end() && *a < *b);
        const Entry& e = ranked_[size_t(takeA ? *a++ : *b++)];
        if (e.test.matches(facts.port, proto, destination))
            return e.rule;
    }
    return std::nullopt;
}

namespace RuleMatcher {

bool matches(const Rule& rule, const ConnectionFacts& facts)
{
    return rule.enabled && (rule.appKey == u"*" || rule.appKey == facts.appKey)
        && testOf(rule).matches(facts.port, flowProto(facts.proto), Destination(facts.remoteIP, facts.hostName));
}

std::optional<Rule> decide(const QList<Rule>& rules, const ConnectionFacts& facts)
{
    return RuleSet(rules).decide(facts);
}

int specificity(const Rule& rule) { return testOf(rule).weight(); }

bool hostMatches(const QString& pattern, const QString& ip, const std::optional<QString>& name)
{
    return FilterPolicy::hostMatches(pattern, ip, name);
}

FilterPolicy policy(const QList<Rule>& rules)
{
    FilterPolicy p;
    for (const Rule& r : rules) {
        if (!r.enabled || r.action == RuleAction::alert)
            continue;
        const FilterRule f{r.appKey, r.host, r.port, r.proto};
        (r.action == RuleAction::block ? p.blocks : p.allows).append(f);
    }
    return p;
}

} // namespace RuleMatcher
