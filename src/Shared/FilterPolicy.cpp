/*
 * Turns policy rules into tests and decides whether a flow is dropped. Destination reads the
 * flow's address and host name once; HostPattern and RuleCriteria read a rule once and give it a
 * weight. CompiledPolicy sorts each list heaviest first, so a list's first applying rule is its
 * heaviest, and drops a flow when the heaviest applying block weighs at least as much as the
 * heaviest applying allow. FilterPolicy writes and reads the JSON document through JsonText, and
 * its own shouldDrop, hostMatches and weight build these tests afresh on each call.
 */
#include "Shared/FilterPolicy.h"

#include "Shared/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

FlowProto flowProto(const QString& proto)
{
    // Only the flow's protocol maps "quic" to udp; a rule's protocol text is read by RuleCriteria,
    // which knows only "tcp" and "udp".
    if (proto == u"tcp")
        return FlowProto::tcp;
    if (proto == u"udp" || proto == u"quic")
        return FlowProto::udp;
    return FlowProto::other;
}

bool appliesToApp(const QString& ruleApp, const QString& appID, const std::optional<QString>& appPath)
{
    // The rule's app is compared as written, so it must equal the app key or path exactly, case
    // included.
    return ruleApp == u"*" || ruleApp == appID || (appPath && ruleApp == *appPath);
}

QJsonObject ruleObject(const FilterRule& rule)
{
    QJsonObject o{{"appID", rule.appID}, {"host", rule.host}, {"proto", rule.proto}};
    // A rule without a port gets no "port" key, which readRules reads back as none.
    if (rule.port)
        o.insert("port", *rule.port);
    return o;
}

QJsonArray ruleArray(const QList<FilterRule>& rules)
{
    QJsonArray a;
    for (const FilterRule& r : rules)
        a.append(ruleObject(r));
    return a;
}

// Reads every rule of the array; false when any cannot be read.
bool readRules(const QJsonArray& array, QList<FilterRule>& out)
{
    // Rules read before a bad one stay in `out`; decode then throws, so they are never used.
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            return false;
        JsonText::Reader r(v.toObject());
        FilterRule rule;
        rule.appID = r.string(u"appID");
        rule.host = r.string(u"host");
        rule.port = r.optionalInteger(u"port");
        rule.proto = r.string(u"proto");
        if (!r.ok())
            return false;
        out.append(rule);
    }
    return true;
}

} // namespace

Destination::Destination(QStringView remoteAddress, const std::optional<QString>& hostName)
    : address(IPAddress::parse(remoteAddress))
{
    if (!hostName)
        return;
    QStringView n(*hostName);
    // Dots at either end are dropped so "Example.COM." and "example.com" compare equal; a name of
    // only dots becomes empty and matches no name or domain.
    while (n.startsWith(u'.'))
        n = n.mid(1);
    while (n.endsWith(u'.'))
        n.chop(1);
    name = n.toString().toLower();
}

HostPattern::HostPattern(const QString& pattern)
{
    // The order of the tests picks the form: any "/" makes a range even when it does not parse (it
    // then matches nothing and scores 100), and an address is tried before the "*." and name
    // forms.
    const QString p = pattern.toLower();
    if (p == u"*") {
        form_ = Form::anywhere;
        score_ = 0;
    } else if (p.contains(u'/')) {
        form_ = Form::range;
        network_ = IPNetwork::parse(p);
        // A /8 range scores 108 and a /128 range 228, all below an exact address at 400.
        score_ = 100 + (network_ ? network_->prefix() : 0);
    } else if ((address_ = IPAddress::parse(p))) {
        form_ = Form::address;
        score_ = 400;
    } else if (p.startsWith(u"*.")) {
        form_ = Form::domain;
        name_ = p.mid(2);
        dotDomain_ = u'.' + name_;
        // The "*" counts as a part: "*.example.com" splits into three and scores 230, more than
        // "*.com" at 220, so a narrower domain outweighs a broader one.
        score_ = 200 + 10 * int(p.split(u'.', Qt::SkipEmptyParts).size());
    } else {
        form_ = Form::name;
        name_ = p;
        score_ = 390;
    }
}

bool HostPattern::matches(const Destination& d) const
{
    switch (form_) {
    case Form::anywhere: return true;
    case Form::range: return network_ && d.address && network_->contains(*d.address);
    case Form::address: return d.address && *d.address == *address_;
    // The leading dot keeps "*.example.com" from matching "badexample.com" while it still matches
    // "example.com" and "a.example.com".
    case Form::domain: return !d.name.isEmpty() && (d.name == name_ || d.name.endsWith(dotDomain_));
    case Form::name: break;
    }
    return !d.name.isEmpty() && d.name == name_;
}

RuleCriteria::RuleCriteria(const QString& app, const QString& host, std::optional<qint64> port, const QString& proto)
    : host_(host), port_(port)
{
    // Any other protocol text, "any" included, leaves proto_ empty, so every protocol matches.
    if (proto == u"tcp")
        proto_ = FlowProto::tcp;
    else if (proto == u"udp")
        proto_ = FlowProto::udp;
    // For app "com.x", host "*.example.com", port 443 and "tcp": 1000 + 230 + 50 + 20 = 1300. The
    // 20 is added for every protocol text but "any".
    weight_ = (app != u"*" ? 1000 : 0) + host_.score() + (port ? 50 : 0) + (proto != u"any" ? 20 : 0);
}

bool RuleCriteria::matches(std::optional<qint64> port, FlowProto proto, const Destination& destination) const
{
    // A rule with a port never matches a flow that has none, since none differs from every port.
    if (port_ && port != port_)
        return false;
    if (proto_ && proto != *proto_)
        return false;
    return host_.matches(destination);
}

PolicyReadError::PolicyReadError(Kind kind)
    : std::runtime_error(kind == Kind::newerVersion ? "The policy file is in a format this version cannot read."
                                                    : "The policy file is not a readable policy document."),
      kind_(kind)
{
}

QByteArray FilterPolicy::encoded() const
{
    return JsonText::pretty({{"version", version},
                             {"generated", JsonText::isoUtc(generated)},
                             {"blocks", ruleArray(blocks)},
                             {"allows", ruleArray(allows)}});
}

FilterPolicy FilterPolicy::decode(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // Text that is not Unicode would not be written back as it was read.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !JsonText::isUnicode(doc.object()))
        throw PolicyReadError(PolicyReadError::Kind::unreadable);
    JsonText::Reader r(doc.object());
    FilterPolicy policy;
    policy.version = r.integer(u"version");
    policy.generated = r.date(u"generated");
    const QJsonArray blocks = r.array(u"blocks");
    const QJsonArray allows = r.array(u"allows");
    // The reader's failure is sticky, so one check covers all four keys; a newer file that is also
    // malformed is reported as unreadable because this check comes before the version test.
    if (!r.ok() || !readRules(blocks, policy.blocks) || !readRules(allows, policy.allows))
        throw PolicyReadError(PolicyReadError::Kind::unreadable);
    if (policy.version > currentVersion)
        throw PolicyReadError(PolicyReadError::Kind::newerVersion);
    return policy;
}

bool FilterPolicy::shouldDrop(const QString& appID, const std::optional<QString>& appPath, const QString& remoteIP,
                              const std::optional<QString>& hostName, std::optional<qint64> port,
                              const QString& proto) const
{
    return CompiledPolicy(*this).shouldDrop(appID, appPath, remoteIP, hostName, port, proto);
}

bool FilterPolicy::hostMatches(const QString& pattern, const QString& ip, const std::optional<QString>& name)
{
    return HostPattern(pattern).matches(Destination(ip, name));
}

int FilterPolicy::weight(const FilterRule& rule)
{
    return RuleCriteria(rule.appID, rule.host, rule.port, rule.proto).weight();
}

CompiledPolicy::CompiledPolicy(const FilterPolicy& policy)
{
    // Heaviest first, so the first rule that applies carries the list's weight.
    const auto compile = [](const QList<FilterRule>& rules, std::vector<Entry>& out) {
        out.reserve(size_t(rules.size()));
        for (const FilterRule& r : rules)
            out.push_back({r.appID, RuleCriteria(r.appID, r.host, r.port, r.proto)});
        std::stable_sort(out.begin(), out.end(),
                         [](const Entry& a, const Entry& b) { return a.test.weight() > b.test.weight(); });
    };
    compile(policy.blocks, blocks_);
    compile(policy.allows, allows_);
}

bool CompiledPolicy::shouldDrop(const QString& appID, const std::optional<QString>& appPath, const QString& remoteIP,
                                const std::optional<QString>& hostName, std::optional<qint64> port,
                                const QString& proto) const
{
    const Destination destination(remoteIP, hostName);
    const FlowProto p = flowProto(proto);
    const auto heaviest = [&](const std::vector<Entry>& rules) -> std::optional<int> {
        for (const Entry& e : rules) {
            if (appliesToApp(e.appID, appID, appPath) && e.test.matches(port, p, destination))
                return e.test.weight();
        }
        return std::nullopt;
    };
    const auto block = heaviest(blocks_);
    // Without an applying block the allows are never looked at.
    if (!block)
        return false;
    const auto allow = heaviest(allows_);
    // A tie drops: a block and an allow that both weigh 1230 drop the flow.
    return !allow || *block >= *allow;
}
