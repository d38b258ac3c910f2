/*
 * Turns the tester's three typed inputs into connection facts and asks the rule matcher which rule
 * decides them. It also builds the app lists for the tester's and the editor's pickers. result
 * gives nothing for an empty destination, the no-match text when no rule matches, or the deciding
 * rule's summary flagged pending when that rule is not enforced. entries keeps a picked key
 * labelled even past the cap or unknown to the store.
 */
#include "Screens/RuleTesting.h"

#include "Shared/NetAddress.h"
#include "Store/RuleMatcher.h"

namespace RuleTesting {

ConnectionFacts facts(const QString& app, const QString& host, const QString& port)
{
    ConnectionFacts facts;
    facts.appKey = app;
    // The matcher reads the address again from the text as typed, blanks
    // and all, the same way this does.
    if (IPAddress::parse(host))
        facts.remoteIP = host;
    else
        facts.hostName = host;
    facts.port = RulePort::parse(port);
    // The protocol is fixed at TCP, whatever the inputs.
    facts.proto = NetProto::tcp;
    return facts;
}

std::optional<Result> result(const QList<Rule>& rules, const QString& app, const QString& host, const QString& port)
{
    // Only an empty string counts here; a host of spaces still goes to the matcher.
    if (host.isEmpty())
        return std::nullopt;
    const std::optional<Rule> rule = RuleMatcher::decide(rules, facts(app, host, port));
    if (!rule)
        return Result{std::nullopt, noMatchText, false};
    return Result{rule, QStringLiteral("Decided by: ") + rule->summary(), !rule->isEnforced()};
}

} // namespace RuleTesting

namespace AppPicker {

QList<Entry> entries(const QList<AppRecord>& apps, qsizetype cap, const QString& selected, const QString& selectedName)
{
    QList<Entry> list{{QStringLiteral("Any app"), QStringLiteral("*")}};
    // "Any app" already heads the list, so it never needs the extra entry.
    bool shown = selected == u"*";
    for (qsizetype i = 0; i < apps.size() && i < cap; ++i) {
        list.append({apps[i].name, apps[i].key});
        shown = shown || apps[i].key == selected;
    }
    if (!shown) {
        QString label;
        // Past the cap, the store's name for the key is looked up first; with cap 300 and the key
        // at index 350, that app's name is used.
        for (qsizetype i = cap; i < apps.size() && label.isEmpty(); ++i)
            if (apps[i].key == selected)
                label = apps[i].name;
        if (label.isEmpty())
            label = selectedName.isEmpty() ? nameFor(apps, selected) : selectedName;
        list.append({label, selected});
    }
    return list;
}

QString nameFor(const QList<AppRecord>& apps, const QString& key)
{
    if (key == u"*")
        return QStringLiteral("Any app");
    for (const AppRecord& app : apps)
        if (app.key == key)
            return app.name;
    // As a file path: a trailing slash ends no component.
    QString path = key;
    // "/Apps/Foo.app//" becomes "/Apps/Foo.app" and yields "Foo.app", "///" shrinks to "/" and is
    // returned whole, and a key without a slash gets lastIndexOf -1 and so is returned whole.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path == u"/" ? path : path.sliced(path.lastIndexOf(u'/') + 1);
}

} // namespace AppPicker
