/*
 * Turns one live connection into caption and value texts for the detail pane, and picks the form
 * of its owner section. Each function reads only its arguments, through the port-name, protocol,
 * address-kind and formatting helpers.
 */
#include "Screens/DetailFacts.h"

#include "Screens/PortNames.h"
#include "Store/Fmt.h"

#include <QObject>

namespace DetailFacts {

QString portAndProtocol(const LiveConnection& conn)
{
    const auto& port = conn.flow.remote.port;
    // An absent port reads "any"; a port of 443 over TCP gives "443 · TCP", then " · " and a name
    // only when PortNames knows one.
    QString text = port ? QString::number(*port) : QObject::tr("any");
    text += QStringLiteral(" · ") + NetProtos::label(conn.flow.proto);
    if (const auto name = PortNames::name(port))
        text += QStringLiteral(" · ") + *name;
    return text;
}

QList<std::pair<QString, QString>> facts(const LiveConnection& conn)
{
    const FlowSample& flow = conn.flow;
    const QString address = flow.remote.address;
    // An empty host leaves the destination as the bare address; otherwise the host sits on its own
    // line above the address.
    return {
        {QObject::tr("Program"),
         conn.app.path.isEmpty() ? QObject::tr("Not available (macOS didn't say)") : conn.app.path},
        {QObject::tr("Process"), flow.process + QObject::tr(" (process id %1)").arg(flow.pid)},
        {QObject::tr("Destination"), conn.host.isEmpty() ? address : conn.host + u'\n' + address},
        {QObject::tr("Port / protocol"), portAndProtocol(conn)},
        {QObject::tr("What it is"), AddressKinds::label(conn.kind)},
        {QObject::tr("State"), flow.state.isEmpty() ? QStringLiteral("—") : flow.state},
        {QObject::tr("Since"), Fmt::time(conn.firstSeen)},
        {QObject::tr("Bytes so far"),
         QStringLiteral("↓ ") + Fmt::bytes(flow.bytesIn) + QStringLiteral("   ↑ ") + Fmt::bytes(flow.bytesOut)},
    };
}

QString ownerText(const OwnerInfo& owner)
{
    return owner.summary() + u'\n' + QObject::tr("Network %1 (%2 – %3)").arg(owner.name, owner.start, owner.end) +
           u'\n' + QObject::tr("Source: %1").arg(owner.registry);
}

OwnerForm ownerForm(const LiveConnection& conn, bool ownerKnown, bool busy)
{
    // Only public addresses get an owner section, whatever the other two flags say; ownerKnown is
    // tested before busy.
    if (conn.kind != AddressKind::publicNet)
        return OwnerForm::hidden;
    if (ownerKnown)
        return OwnerForm::known;
    return busy ? OwnerForm::asking : OwnerForm::button;
}

} // namespace DetailFacts
