#pragma once

#include "Shared/NetAddress.h"
#include "Shared/WallClock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>
#include <vector>

// The contract with a network content filter: the enabled block and allow
// rules reduced to what a filter can test for one flow, their JSON document,
// and the filter's drop decision. The host matching and the scores here are
// the ones the application's rule matcher uses too, so the rule tester and a
// filter built from this code agree.

// One rule as a filter sees it.
struct FilterRule {
    QString appID{}; // "*" for any app, else an app key (bundle identifier or program path)
    QString host{};  // host pattern, as in a rule
    std::optional<qint64> port{};
    QString proto{}; // "tcp", "udp" (quic too) or anything else for any protocol

    friend bool operator==(const FilterRule&, const FilterRule&) = default;
};

// The remote side of one flow, read once per decision: the address parsed,
// the host name lower-cased and without dots at either end (empty when none).
struct Destination {
    Destination(QStringView address, const std::optional<QString>& hostName);
    std::optional<IPAddress> address;
    QString name;
};

// A host pattern read once: "*", a range, an address, "*." and a domain, or
// an exact name. Patterns are compared without regard to case.
class HostPattern {
public:
    explicit HostPattern(const QString& pattern);
    bool matches(const Destination& destination) const;
    // The host's share of a rule's specificity.
    int score() const { return score_; }

private:
    enum class Form { anywhere, range, address, domain, name };
    Form form_ = Form::anywhere;
    std::optional<IPNetwork> network_; // a range; none when the text is no range
    std::optional<IPAddress> address_;
    QString name_;      // the lower-cased exact name, or the domain of a "*." pattern
    QString dotDomain_; // "." and the domain
    int score_ = 0;
};

// The protocol classes rules tell apart: "udp" covers quic too.
enum class FlowProto { tcp, udp, other };

// Everything one rule tests, read once; the app comparison is left to the
// caller because the rule matcher and the filter compare apps differently.
class RuleCriteria {
public:
    RuleCriteria(const QString& app, const QString& host, std::optional<qint64> port, const QString& proto);
    bool matches(std::optional<qint64> port, FlowProto proto, const Destination& destination) const;
    // The specificity score: app 1000, host by pattern, port 50, protocol 20.
    int weight() const { return weight_; }

private:
    HostPattern host_;
    std::optional<qint64> port_;
    std::optional<FlowProto> proto_; // none matches every protocol
    int weight_;
};

// Why a policy document could not be read. A filter that gets one has no
// policy and drops nothing.
class PolicyReadError : public std::runtime_error {
public:
    enum class Kind { unreadable, newerVersion };
    explicit PolicyReadError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct FilterPolicy {
    static constexpr QStringView fileName = u"PortmoorPolicy.json";
    // The highest version a reader accepts.
    static constexpr qint64 currentVersion = 1;

    qint64 version = 1;
    double generated = WallClock::now();
    QList<FilterRule> blocks{};
    QList<FilterRule> allows{};

    // The JSON document: pretty-printed, keys sorted, "generated" in whole
    // UTC seconds, "port" only when a rule has one.
    QByteArray encoded() const;
    // Throws PolicyReadError for unreadable JSON, a missing key, a wrong type
    // or a version newer than this reader.
    static FilterPolicy decode(const QByteArray& data);

    // Drop the flow when an applying block outweighs (or ties) every applying
    // allow. Reads the rules afresh; a filter deciding many flows keeps a
    // CompiledPolicy instead.
    bool shouldDrop(const QString& appID, const std::optional<QString>& appPath, const QString& remoteIP,
                    const std::optional<QString>& hostName, std::optional<qint64> port, const QString& proto) const;

    static bool hostMatches(const QString& pattern, const QString& ip, const std::optional<QString>& name);
    static int weight(const FilterRule& rule);

    friend bool operator==(const FilterPolicy&, const FilterPolicy&) = default;
};

// A policy read once for many drop decisions.
class CompiledPolicy {
public:
    explicit CompiledPolicy(const FilterPolicy& policy);
    bool shouldDrop(const QString& appID, const std::optional<QString>& appPath, const QString& remoteIP,
                    const std::optional<QString>& hostName, std::optional<qint64> port, const QString& proto) const;

private:
    struct Entry {
        QString appID;
        RuleCriteria test;
    };
    std::vector<Entry> blocks_;
    std::vector<Entry> allows_;
};
