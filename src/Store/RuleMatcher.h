#pragma once

#include "Shared/FilterPolicy.h"
#include "Store/Rule.h"

#include <QHash>
#include <QList>

#include <optional>
#include <vector>

// The enabled rules of one rules list, read once (host patterns and ranges
// parsed, scores worked out) so that deciding every connection of every look
// parses nothing but the connection itself. Build a new one when the rules
// change.
class RuleSet {
public:
    RuleSet() = default;
    explicit RuleSet(const QList<Rule>& rules);

    // The deciding rule: among the rules that apply, the most specific, then
    // the safest action, then the larger id, then the earlier in the list.
    std::optional<Rule> decide(const ConnectionFacts& facts) const;

private:
    // Both in the deciding order, best first; the tests apart from the rules
    // so that a decision walks a compact list.
    std::vector<RuleCriteria> tests_;
    QList<Rule> rules_;
    std::vector<int> anyApp_;                // positions of the rules for any app
    QHash<QString, std::vector<int>> byApp_; // and of the rules for each app key
};

// Which of the user's rules decides a connection. Pure functions.
namespace RuleMatcher {
bool matches(const Rule& rule, const ConnectionFacts& facts);
// Reads the rules afresh; the monitor keeps a RuleSet instead.
std::optional<Rule> decide(const QList<Rule>& rules, const ConnectionFacts& facts);
int specificity(const Rule& rule);
bool hostMatches(const QString& pattern, const QString& ip, const std::optional<QString>& name);
// The enabled block and allow rules as a content filter's policy, generated now.
FilterPolicy policy(const QList<Rule>& rules);
} // namespace RuleMatcher

// Whether a content filter enforcing the policy is running: none exists in
// this program, so block rules are never enforced.
namespace VellFilterStatus {
inline constexpr bool isActive = false;
} // namespace VellFilterStatus
