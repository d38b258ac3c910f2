/*
 * Checks the rule matcher, the rule validation the editor relies on, the reporting of Block rules
 * as not enforced, and the filter policy built from rules. matcherRules is used by both the
 * matcher group and the policy group, so the filter's decisions are checked against the same rules
 * as the matcher's. Rule ids are the results: `decides` gives the id of the deciding rule, 0 when
 * none applies. ruleTests runs the four groups in a fixed order, each under its own title.
 */
#include "Base/VellInfo.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/RuleFixture.h"
#include "SelfTest/Samples.h"
#include "Shared/FilterPolicy.h"
#include "Shared/VellError.h"
#include "Store/Exporter.h"
#include "Store/Rule.h"
#include "Store/RuleMatcher.h"

#include <optional>

namespace VellSelfTest {

namespace {

// The destinations the rules speak of, besides the public ranges.
const QString domain = QStringLiteral("example.com");
const QString host = QStringLiteral("mail.example.com");
const QString hostWithCapitals = QStringLiteral("Mail.Example.COM.");
// The domain's text with a prefix and no dot between, so a "*." pattern must not match it by a
// plain suffix test.
const QString lookAlike = QStringLiteral("not") + domain;
const QString adHost = QStringLiteral("ads.trackly.net");
const QString offHost = QStringLiteral("quietcdn.net");
const QString shortName = QStringLiteral("printer.lan");
const QString browser = QStringLiteral("com.example.browser");
const QString other = QStringLiteral("com.other");

// The matcher's rule list; by the matcher's scores they weigh 220, 1000, 108,
// 1390, 132, 70, 390 and 70.
QList<Rule> matcherRules()
{
    // Ids 1 to 8 are what `decides` returns; rule 7 is the switched-off one, and rule 6 and rule 8
    // name a port and a protocol but no host.
    return {
        rule(1, "*", QStringLiteral("*.") + domain, RuleAction::alert),
        rule(2, browser, "*", RuleAction::allow),
        rule(3, "*", Public::range, RuleAction::block),
        rule(4, browser, adHost, RuleAction::block),
        rule(5, "*", Public::range6, RuleAction::alert),
        rule(6, "*", "*", RuleAction::alert, 22, "tcp"),
        rule(7, "*", offHost, RuleAction::block, {}, "any", false),
        rule(8, "*", "*", RuleAction::alert, 3478, "udp"),
    };
}

// The id of the deciding rule, 0 for none.
qint64 decides(const QList<Rule>& rules, const QString& app, const QString& remote, const std::optional<QString>& name,
               qint64 port, NetProto proto)
{
    // Builds the connection from app, remote address, optional host name, port and protocol, and
    // reduces the chosen rule to its id.
    const auto rule = RuleMatcher::decide(rules, {app, remote, name, port, proto});
    return rule ? rule->id : 0;
}

void matcherChecks(PMTestRun& run)
{
    run.begin(QStringLiteral("Rule matcher: most specific wins, safer wins ties, ranges, wildcards, ports, protocols"));
    const QList<Rule> rules = matcherRules();
    const auto tcp = NetProto::tcp;
    // Rules 1, 2 and 3 all fit; rule 2 weighs 1000 against 220 and 108, so it decides.
    run.check(decides(rules, browser, Public::address, host, 443, tcp) == 2,
              QStringLiteral("a rule for one app beats rules for any app (browser \u2192 ") + host +
                  QStringLiteral(" = Allow)"));
    run.check(decides(rules, other, Public::address, host, 443, tcp) == 1,
              QStringLiteral("a name pattern beats a big range (other app \u2192 ") + host +
                  QStringLiteral(" = Alert)"));
    // With no host name rule 1 cannot fit, leaving the range rule 3.
    run.check(decides(rules, other, Public::otherAddress, {}, 443, tcp) == 3,
              QStringLiteral("address inside ") + Public::range + QStringLiteral(" with no name = Block rule"));
    // Rule 4 at 1390 outweighs the browser's catch-all rule 2 at 1000.
    run.check(decides(rules, browser, "198.51.100.9", adHost, 443, tcp) == 4,
              QStringLiteral("app + exact host beats app + anywhere (browser \u2192 ") + adHost +
                  QStringLiteral(" = Block)"));
    // The address just past the IPv6 range must match no rule at all, not a wider one.
    run.check(decides(rules, other, Public::address6, {}, 443, tcp) == 5 &&
                  decides(rules, other, Public::nextBlock6, {}, 443, tcp) == 0,
              QStringLiteral("IPv6 range rule"));
    // The same port over UDP must give no rule: rule 6 is TCP only and rule 8 is another port.
    run.check(decides(rules, other, "198.51.100.7", {}, 22, tcp) == 6 &&
                  decides(rules, other, "198.51.100.7", {}, 22, NetProto::udp) == 0,
              QStringLiteral("port + protocol rule (TCP 22 only)"));
    // QUIC on port 3478 must be decided by rule 8, which names UDP.
    run.check(decides(rules, other, "198.51.100.7", {}, 3478, NetProto::quic) == 8,
              QStringLiteral("QUIC counts as UDP"));
    run.check(decides(rules, other, "203.0.113.1", offHost, 80, tcp) == 0,
              QStringLiteral("switched-off rules are ignored"));
    run.check(decides(rules, other, Public::address, domain, 443, tcp) == 1 &&
                  decides(rules, other, "203.0.113.2", lookAlike, 443, tcp) == 0,
              QStringLiteral("*.") + domain + QStringLiteral(" covers ") + domain + QStringLiteral(" but not ") +
                  lookAlike);
    // Capitals and a trailing dot in the connection's name must still match the "*." rule.
    run.check(decides(rules, other, "203.0.113.3", hostWithCapitals, 443, tcp) == 1,
              QStringLiteral("host names compared without case or trailing dot"));

    const QString net = QStringLiteral("203.0.113.0/24");
    // Three rules with the same app and range, so they weigh the same and only the action can
    // separate them.
    const QList<Rule> ties{rule(9, "*", net, RuleAction::alert), rule(10, "*", net, RuleAction::block),
                           rule(11, "*", net, RuleAction::allow)};
    const auto tie = RuleMatcher::decide(ties, {"a", "203.0.113.4", std::nullopt, 1, tcp});
    run.check(tie && tie->action == RuleAction::block,
              QStringLiteral("equally specific rules: the safer one (Block) wins"));
    // Rules built with id 0 here, since only their weight is compared.
    run.check(RuleMatcher::specificity(rule(0, "x", "*", RuleAction::alert)) >
                  RuleMatcher::specificity(rule(0, "*", "1.2.3.4", RuleAction::alert, 1, "tcp")),
              QStringLiteral("app-specific always outranks destination detail"));
    run.check(RuleMatcher::specificity(rule(0, "*", "10.0.0.0/24", RuleAction::alert)) >
                  RuleMatcher::specificity(rule(0, "*", "10.0.0.0/8", RuleAction::alert)),
              QStringLiteral("narrower range outranks wider range"));
}

// Takes the rule by value because validation may tidy its fields; true when validation does not
// throw VellError.
bool accepted(Rule r)
{
    try {
        r.validate();
        return true;
    } catch (const VellError&) {
        return false;
    }
}

void editorChecks(PMTestRun& run)
{
    run.begin(QStringLiteral("Rule checking (what the editor accepts)"));
    Rule untidy;
    untidy.appKey = QStringLiteral(" com.a ");
    untidy.host = QStringLiteral(" *.Example.ORG. ");
    try {
        untidy.validate();
    } catch (const VellError&) {
        // Only the tidied fields matter here.
    }
    // Spaces trimmed from both fields, the host lowercased and its trailing dot dropped while the
    // "*." prefix stays.
    run.check(untidy.appKey == u"com.a" && untidy.host == u"*.example.org",
              QStringLiteral("input tidied (spaces, capitals, trailing dot)"));

    // The address part of the range before the "/", so the first refused rule is that address with
    // a /33 prefix.
    const QString base = Public::range.section(u'/', 0, 0);
    run.check(!accepted(rule(0, "*", base + QStringLiteral("/33"), RuleAction::alert)) &&
                  !accepted(rule(0, "*", QStringLiteral("bad host!"), RuleAction::alert)) &&
                  !accepted(rule(0, "*", QStringLiteral("a.*.com"), RuleAction::alert)),
              QStringLiteral("bad ranges and bad names refused"));
    // 70000 and 0 must be refused and 65535, the top of the range, accepted.
    run.check(!accepted(rule(0, "*", shortName, RuleAction::alert, 70000)) &&
                  !accepted(rule(0, "*", shortName, RuleAction::alert, 0)) &&
                  accepted(rule(0, "*", shortName, RuleAction::alert, 65535)),
              QStringLiteral("ports 1\u201365535 only"));
    // Only the action is set; everything else stays as a default-built Rule has it.
    Rule everything;
    everything.action = RuleAction::allow;
    run.check(!accepted(everything),
              QStringLiteral("\u201callow every app everywhere\u201d refused (it would hide every alert)"));
    // Built as an Alert rule and then switched to Block, so a Block rule on an IPv6 range must
    // pass validation.
    Rule blockRange = rule(0, "*", Public::range6, RuleAction::alert);
    blockRange.action = RuleAction::block;
    run.check(accepted(blockRange) && accepted(rule(0, "*", Public::address, RuleAction::alert)) &&
                  accepted(rule(0, "*", "*", RuleAction::alert, 22)),
              QStringLiteral("addresses, ranges and port-only rules accepted"));
    run.check(!accepted(rule(0, "*", shortName, RuleAction::alert, {}, QStringLiteral("icmp"))),
              QStringLiteral("unknown protocol refused"));
}

void honestyChecks(PMTestRun& run)
{
    run.begin(QStringLiteral("Block rules are honest: saved, reported, NOT enforced (Layer 2 not shipped)"));
    const Rule block = rule(16, "*", shortName, RuleAction::block);
    const Rule alert = rule(17, "*", shortName, RuleAction::alert);
    // The same host for both, so only the action decides whether isEnforced is true.
    run.check(!block.isEnforced() && alert.isEnforced(),
              QStringLiteral("Block rules report \u201cnot enforced\u201d; Allow / Alert rules work now"));
    // Compared as an exact text, so any change to the wording fails this check.
    run.check(VellInfo::blockingPending ==
                  QStringLiteral("Blocking needs the Portmoor system extension \u2014 coming in an update"),
              QStringLiteral("the exact wording Elvyn asked for"));
    run.check(
        Exporter::rulesCSV({block}).contains(QStringLiteral("no \u2014 Blocking needs the Portmoor system extension")),
        QStringLiteral("exported rules say Block is not enforced"));
}

void policyChecks(PMTestRun& run)
{
    run.begin(QStringLiteral("Layer 2 filter policy (shared code) agrees with the app's matcher"));
    // Built from the same rules the matcher group used, so the two can be compared case by case.
    const FilterPolicy policy = RuleMatcher::policy(matcherRules());
    const auto none = std::nullopt;
    // Of rules 3, 4 and 7 only 3 and 4 are enabled Block rules, and rule 2 is the only Allow rule.
    run.check(policy.blocks.size() == 2 && policy.allows.size() == 1,
              QStringLiteral("policy = 2 enabled Block rules + 1 Allow exception (switched-off rules left out)"));
    run.check(policy.shouldDrop(other, none, Public::otherAddress, none, 443, "tcp"),
              QStringLiteral("filter would drop: other app \u2192 ") + Public::otherAddress + QStringLiteral(" (") +
                  Public::range + u')');
    run.check(!policy.shouldDrop(browser, none, Public::address, host, 443, "tcp"),
              QStringLiteral("filter would allow: browser's own Allow rule outranks the range block"));
    run.check(policy.shouldDrop(browser, none, "198.51.100.9", adHost, 443, "tcp"),
              QStringLiteral("filter would drop: browser \u2192 ") + adHost);
    run.check(!policy.shouldDrop(other, none, "203.0.113.1", offHost, 80, "tcp"),
              QStringLiteral("switched-off Block rule is not enforced by the filter"));

    Rule tool = rule(99, "/usr/local/bin/tool", "*", RuleAction::block);
    tool.appName = QStringLiteral("tool");
    // The rule's key is a path; the connection's bundle id matches nothing, so only the path given
    // as second argument can match it.
    run.check(RuleMatcher::policy({tool}).shouldDrop("com.unknown", QStringLiteral("/usr/local/bin/tool"),
                                                     "203.0.113.1", none, 1, "udp"),
              QStringLiteral("programs without a bundle id are matched by path"));

    bool roundTrip = false;
    try {
        // Encoding then decoding must give back equal block and allow lists; a PolicyReadError
        // leaves roundTrip false and fails the check.
        const FilterPolicy back = FilterPolicy::decode(policy.encoded());
        roundTrip = back.blocks == policy.blocks && back.allows == policy.allows;
    } catch (const PolicyReadError&) {
    }
    run.check(roundTrip, QStringLiteral("policy file round-trips (what the extension reads)"));

    // Only the copy's version is changed; decoding must throw PolicyReadError, and any other
    // exception would leave this group uncaught.
    FilterPolicy newer = policy;
    newer.version = 99;
    bool refused = false;
    try {
        FilterPolicy::decode(newer.encoded());
    } catch (const PolicyReadError&) {
        refused = true;
    }
    run.check(refused, QStringLiteral("a policy from a newer version is refused (fail open, never crash)"));
}

} // namespace

void ruleTests(PMTestRun& run)
{
    // The four groups run in this order, each starting with its own title line.
    matcherChecks(run);
    editorChecks(run);
    honestyChecks(run);
    policyChecks(run);
}

} // namespace VellSelfTest
