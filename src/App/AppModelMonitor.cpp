// Where the model and the monitor meet.
#include "App/AppModel.h"

#include "App/ModelSupport.h"
#include "Base/VellPrefs.h"
#include "Base/VellRuntime.h"
#include "Monitor/NetMonitor.h"
#include "Store/VellStore.h"

void AppModel::refreshOpenAlerts()
{
    if (const auto store = VellStore::shared())
        NetMonitor::shared().setOpenAlerts(store->openAlertCount());
}

Rule AppModel::ruleFor(const LiveConnection& conn)
{
    Rule rule;
    rule.id = 0;
    rule.enabled = true;
    rule.appKey = conn.app.key;
    rule.appName = conn.app.name;
    rule.host = conn.host.isEmpty() ? conn.flow.remote.address : conn.host;
    rule.port = conn.flow.remote.port;
    // Rules know TCP, UDP or both; every protocol but TCP gets both.
    rule.proto = conn.flow.proto == NetProto::tcp ? QStringLiteral("tcp") : QStringLiteral("any");
    rule.action = RuleAction::alert;
    rule.note = QString();
    rule.created = ModelSupport::now();
    return rule;
}

void AppModel::lookUpOwnerAutomatically(const QList<LiveConnection>& live)
{
    if (!VellPrefs::ownerAuto() || VellRuntime::isTesting())
        return;
    for (const LiveConnection& conn : live) {
        if (conn.kind != AddressKind::publicNet)
            continue;
        const QString& ip = conn.flow.remote.address;
        // A failed address waits for the user to ask again.
        if (owner(ip) || ownerBusy_.contains(ip) || ownerErrors_.contains(ip))
            continue;
        lookUpOwner(ip);
        return;
    }
}
