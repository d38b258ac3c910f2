#include "Capture/NetModel.h"

#include "Capture/ToolText.h"
#include "Shared/EnumText.h"

#include <charconv>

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
    return caseNamed(allCases, text, value);
}

QString label(NetProto proto)
{
    return text(proto).toUpper();
}

} // namespace NetProtos

namespace {

// The monitor builds a key for every flow of every look: one buffer, no
// temporary strings.
void appendNumber(QString& out, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out += QLatin1StringView(digits, end - digits);
}

void appendEndpoint(QString& out, const Endpoint& e)
{
    const bool brackets = e.address.contains(u':');
    if (brackets)
        out += u'[';
    out += e.address;
    if (brackets)
        out += u']';
    if (e.port) {
        out += u':';
        appendNumber(out, *e.port);
    }
}

} // namespace

QString Endpoint::text() const
{
    QString out;
    appendEndpoint(out, *this);
    return out;
}

size_t qHash(const Endpoint& e, size_t seed)
{
    return qHashMulti(seed, e.address, e.port.has_value(), e.port.value_or(0));
}

QString FlowSample::key() const
{
    QString out;
    out.reserve(process.size() + local.address.size() + remote.address.size() + 48);
    appendNumber(out, pid);
    out += u'|';
    out += process;
    out += u'|';
    out += NetProtos::text(proto);
    appendNumber(out, family);
    out += u'|';
    appendEndpoint(out, local);
    out += u'|';
    appendEndpoint(out, remote);
    return out;
}

bool FlowSample::isListening() const
{
    // Lower-casing maps no other character onto these ASCII letters, so an
    // ASCII comparison in any case answers what lower-casing would, without
    // making a text for every socket of every look.
    using namespace Qt::Literals::StringLiterals;
    return ToolText::isWordIgnoringCase(state, "listen"_L1);
}

size_t qHash(const FlowSample& f, size_t seed)
{
    return qHashMulti(seed, int(f.proto), f.family, f.local, f.remote, f.iface, f.state, f.bytesIn, f.bytesOut, f.pid,
                      f.process, f.program, f.socket, f.firstLook);
}

size_t qHash(const ProcessSample& p, size_t seed)
{
    return qHashMulti(seed, p.name, p.pid, p.bytesIn, p.bytesOut);
}
