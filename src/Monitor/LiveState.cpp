/*
 * Builds the key of a listening socket and decides whether other machines can reach it.
 */
#include "Monitor/LiveState.h"

QString ListeningSocket::makeID(const AppIdentity& app, NetProto proto, const QString& address, qint64 port)
{
    return app.key + u'|' + NetProtos::text(proto) + u'|' + address + u'|' + QString::number(port);
}

bool ListeningSocket::exposed() const
{
    const auto ip = IPAddress::parse(address);
    // An address that fails to parse counts as exposed, as does any non-loopback address.
    return !ip || ip->kind() != AddressKind::loopback;
}
