#pragma once

#include "Store/Rule.h"

#include <QString>

#include <optional>

// The one maker of test rules, for the self-test and for the unit tests of
// every layer from the store up. Header-only and needing nothing but the
// rule itself, so a core test can use it without linking the self-test.
namespace VellSelfTest {

// Rule `id` for app `app` (its key; its name too, or "Any app" for "*") to
// `host` with `action`; any port and protocol and switched on unless given;
// no note, made now.
inline Rule rule(qint64 id, const QString& app, const QString& host, RuleAction action, std::optional<qint64> port = {},
                 const QString& proto = QStringLiteral("any"), bool enabled = true)
{
    Rule r;
    r.id = id;
    r.enabled = enabled;
    r.appKey = app;
    r.appName = app == u"*" ? QStringLiteral("Any app") : app;
    r.host = host;
    r.port = port;
    r.proto = proto;
    r.action = action;
    return r;
}

} // namespace VellSelfTest
