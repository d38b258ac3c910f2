/*
 * Gives screen tests ready-made app identities, live connections, app records and rules, so each
 * test only spells out the fields it varies. Conn holds defaults for one established TCP
 * connection of Mail to port 443; a test overrides some fields and hands the struct where a
 * LiveConnection is wanted, and the conversion operator fills in everything else. The pid, byte
 * counts and first-seen time are fixed, so texts built from them stay the same on every run.
 */
#pragma once

#include "Monitor/LiveState.h"
#include "Store/StoreRecords.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <optional>

// Small makers for the rows the screens show.
namespace Rows {

// For example, app("Mail") gives key and bundle ID "com.example.mail" and path
// "/Applications/Mail.app". app("Mail", false) gives "/usr/bin/mail" as both key and path, with no
// bundle ID.
inline AppIdentity app(const QString& name, bool bundled = true)
{
    const QString id = "com.example." + name.toLower();
    return {bundled ? id : "/usr/bin/" + name.toLower(), name,
            bundled ? "/Applications/" + name + ".app" : "/usr/bin/" + name.toLower(),
            bundled ? std::optional<QString>(id) : std::nullopt, false};
}

struct Conn {
    QString id{};
    QString app = QStringLiteral("Mail");
    QString address = QStringLiteral("17.57.146.20");
    std::optional<qint64> port = 443;
    AddressKind kind = AddressKind::publicNet;
    QString host{};
    NetProto proto = NetProto::tcp;
    double rateIn = 0;
    double rateOut = 0;
    std::optional<Rule> rule{};

    operator LiveConnection() const
    {
        LiveConnection c;
        c.id = id;
        c.app = Rows::app(app);
        c.flow.proto = proto;
        c.flow.family = address.contains(u':') ? 6 : 4;
        c.flow.remote = {address, port};
        // Only TCP carries a connection state; UDP rows get an empty one.
        c.flow.state = proto == NetProto::tcp ? QStringLiteral("Established") : QString();
        c.flow.pid = 321;
        c.flow.process = app;
        c.flow.bytesIn = 12000;
        c.flow.bytesOut = 3000;
        c.kind = kind;
        c.host = host;
        c.rateIn = rateIn;
        c.rateOut = rateOut;
        c.rule = rule;
        c.firstSeen = TestSupport::noon;
        return c;
    }
};

inline QStringList ids(const QList<LiveConnection>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.id;
    return out;
}

// The first-seen time is set one day, 86400 seconds, before lastSeen, so the two are never equal.
inline AppRecord record(const QString& name, AppStatus status, double lastSeen, bool bundled = true)
{
    const AppIdentity id = app(name, bundled);
    AppRecord r;
    r.key = id.key;
    r.name = id.name;
    r.path = id.path;
    r.bundleID = id.bundleID;
    r.firstSeen = lastSeen - 86400;
    r.lastSeen = lastSeen;
    r.status = status;
    r.bytesIn = 12000;
    r.bytesOut = 3000;
    return r;
}

// The id is always 7 and the app is always Mail; only the action and the host vary, and the host
// defaults to "*".
inline Rule rule(RuleAction action, const QString& host = QStringLiteral("*"))
{
    Rule r;
    r.id = 7;
    r.appKey = QStringLiteral("com.example.mail");
    r.appName = QStringLiteral("Mail");
    r.host = host;
    r.action = action;
    return r;
}

} // namespace Rows
