#pragma once

#include "Store/Rule.h"
#include "Store/StoreRecords.h"

#include <QList>
#include <QString>

#include <optional>

// What the rule tester works out from its three inputs: plain functions, so
// the decisions and texts are tested without a window.
namespace RuleTesting {

inline const QString explanation = QStringLiteral(
    "Type a destination to see which rule would decide it. The most specific rule wins: one app beats any "
    "app, an exact address beats a range, a port beats any port. When two rules are equally specific, the "
    "safer one wins (Block, then Alert, then Allow).");
inline const QString noMatchText = QStringLiteral(
    "No rule matches. A new app would get a first-time alert; a known app connects quietly.");

// The connection the tester asks about: the app key as picked, the
// destination as typed (as the address when it reads as one, else as the
// host name), the port read strictly (RulePort::parse), always TCP.
ConnectionFacts facts(const QString& app, const QString& host, const QString& port);

struct Result {
    // The deciding rule; none when no rule matches.
    std::optional<Rule> rule;
    // "Decided by: …" or the no-match text.
    QString text;
    // The deciding rule is a block rule, which nothing enforces.
    bool pending = false;
};
// None while the destination is empty: no result line at all.
std::optional<Result> result(const QList<Rule>& rules, const QString& app, const QString& host, const QString& port);

} // namespace RuleTesting

// The app pickers of the tester and the editor: "Any app", then the most
// recently seen apps up to a cap.
namespace AppPicker {

struct Entry {
    QString label;
    QString key;
    friend bool operator==(const Entry&, const Entry&) = default;
};

inline constexpr qsizetype testerCap = 300;
inline constexpr qsizetype editorCap = 400;

// "Any app" ("*"), then the first `cap` of `apps` (most recently seen
// first). When `selected` is an app key that none of those entries carries,
// one more entry for it, so the picker never shows a blank choice: named as
// the store names the app, else `selectedName`, else by nameFor.
QList<Entry> entries(const QList<AppRecord>& apps, qsizetype cap, const QString& selected,
                     const QString& selectedName = {});

// The name a rule takes when its app key is picked: "Any app" for "*", the
// name of the app with that key, else the key's last path component (all of
// it without a slash).
QString nameFor(const QList<AppRecord>& apps, const QString& key);

} // namespace AppPicker
