#include "Capture/NetModel.h"

namespace NetProtos {

QString text(NetProto proto)
{
    switch (proto) {
    case NetProto::tcp: return QStringLiteral("tcp");
    case NetProto::udp: return QStringLiteral("udp");
    case NetProto::quic: return QStringLiteral("quic");
    case NetProto::icmp: return QStringLiteral("icmp");
    case NetProto::other: break;
    }
    return QStringLiteral("other");
}

std::optional<NetProto> fromText(const QString& value)
{
    for (NetProto p : allCases) {
        if (text(p) == value)
            return p;
    }
    return std::nullopt;
}

QString label(NetProto proto) { return text(proto).toUpper(); }

} // namespace NetProtos

QString Endpoint::text() const
{
    QString out = address.contains(u':') ? u'[' + address + u']' : address;
    if (port)
        out += u':' + QString::number(*port);
    return out;
}

size_t qHash(const Endpoint& e, size_t seed)
{
    return qHashMulti(seed, e.address, e.port.has_value(), e.port.value_or(0));
}

QString FlowSample::key() const
{
    return QString::number(pid) + u'|' + process + u'|' + NetProtos::text(proto) + QString::number(family)
        + u'|' + local.text() + u'|' + remote.text();
}

bool FlowSample::isListening() const { return state.toLower() == u"listen"; }

size_t qHash(const FlowSample& f, size_t seed)
{
    return qHashMulti(seed, int(f.proto), f.family, f.local, f.remote, f.iface, f.state, f.bytesIn,
                      f.bytesOut, f.pid, f.process);
}

size_t qHash(const ProcessSample& p, size_t seed)
{
    return qHashMulti(seed, p.name, p.pid, p.bytesIn, p.bytesOut);
}
