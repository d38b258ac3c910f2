#pragma once

#include "Capture/NetModel.h"
#include "Shared/WallClock.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

// What a rule asks for, in order of safety (block is the safest).
enum class RuleAction { allow, alert, block };

namespace RuleActions {
inline constexpr std::array<RuleAction, 3> allCases{RuleAction::allow, RuleAction::alert, RuleAction::block};
// The stored text: "allow", "alert", "block".
QString text(RuleAction action);
// Exactly one of the three stored texts; anything else gives none.
std::optional<RuleAction> fromText(const QString& text);
QString title(RuleAction action);  // "Allow", "Alert me", "Block"
QString symbol(RuleAction action); // the symbol name the screens draw
inline int safety(RuleAction action)
{
    return int(action);
}
} // namespace RuleActions

// The user's standing instruction about one kind of connection. A plain
// value: the store keeps one row per rule with exactly these fields.
struct Rule {
    qint64 id = 0; // store row id; 0 until saved
    bool enabled = true;
    QString appKey = QStringLiteral("*"); // "*" = any app
    QString appName = QStringLiteral("Any app");
    QString host = QStringLiteral("*");    // "*", a name, "*." and a domain, an address or a range
    std::optional<qint64> port{};          // none = any port
    QString proto = QStringLiteral("any"); // "any", "tcp" or "udp"
    RuleAction action = RuleAction::alert;
    QString note{};
    double created = WallClock::now();

    QString hostText() const;  // "Anywhere" for "*"
    QString portText() const;  // "Any port" when none
    QString protoText() const; // "TCP & UDP" for "any"
    // Block rules are recorded but nothing stops the traffic they name.
    bool isEnforced() const { return action != RuleAction::block; }
    // "Block: Any app → Anywhere port 22 (TCP)"
    QString summary() const;

    // Tidies host and app key, then accepts the rule or throws
    // VellError::invalid with the message the user reads. The tidied fields
    // stay tidied when the rule is refused.
    void validate();

    // The rule's JSON object, "created" as a whole-second UTC date text.
    QJsonObject toJson() const;
    // None when a key is missing, a value has the wrong type or the action is
    // unknown. Reading does not validate.
    static std::optional<Rule> fromJson(const QJsonValue& value);

    friend bool operator==(const Rule&, const Rule&) = default;
};

// Port texts the user types. One reading for every place that takes one, so
// that a text never means one port here and another there.
namespace RulePort {
// A signed base-10 whole number carried in 64 bits: an optional single "+"
// or "-", then ASCII digits and nothing else (no blank, no other digit
// forms). Anything else, or a value beyond 64 bits, gives none. No range
// test: 0 and negative numbers read as themselves.
std::optional<qint64> parse(const QString& text);
// The rule editor's port field: spaces and tabs around the text are dropped;
// an empty field means any port (none). A text that is not such a number
// throws VellError::invalid with `fieldMessage`; the range is left to
// Rule::validate, which names the valid ports.
std::optional<qint64> fromField(const QString& text);
inline const QString fieldMessage = QStringLiteral("The port must be a number from 1 to 65535, or empty for any port.");
} // namespace RulePort

// What a rule is matched against: one observed connection.
struct ConnectionFacts {
    QString appKey{};
    QString remoteIP{}; // as the capture gave it
    std::optional<QString> hostName{};
    std::optional<qint64> port{};
    NetProto proto = NetProto::other;
};
