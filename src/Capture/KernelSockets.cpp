#include "Capture/KernelSockets.h"

#include "Capture/ToolText.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace KernelSockets {
namespace {

// The kernel writes port 0 where a socket has none yet, as the tools print "*".
Endpoint endpoint(const QString& address, quint16 port)
{
    return Endpoint{address, port == 0 ? std::nullopt : std::optional<qint64>(port)};
}

// The socket as a flow of its owner, named `process`.
FlowSample flowOf(const SocketTable::Socket& s, QString process)
{
    const bool connected = s.remoteAddress != u"*";
    return FlowSample{s.proto == SocketTable::Proto::tcp ? NetProto::tcp : NetProto::udp,
                      s.family,
                      endpoint(s.localAddress, s.localPort),
                      connected ? endpoint(s.remoteAddress, s.remotePort) : Endpoint{QStringLiteral("*"), std::nullopt},
                      QString(),
                      s.state,
                      s.bytesIn,
                      s.bytesOut,
                      s.pid,
                      std::move(process),
                      s.cookie,
                      s.firstLook,
                      s.program};
}

// The socket table names one holder for a socket that several processes hold
// (a server's listening socket shared with its workers, a connection
// inherited across a fork): the one its owner map found first (see
// SocketOwners). Should a look still list such a socket once per holder, its
// bytes are counted once, under the holder with the lowest process id, which
// stays the same from look to look while it lives: a holder that changed
// between looks would make its flow look new and count its whole lifetime
// again.
QHash<quint64, qint32> ownerOfShared(const QList<SocketTable::Socket>& sockets)
{
    struct Holders {
        qint32 lowest = 0;
        int count = 0;
    };
    QHash<quint64, Holders> holders;
    for (const SocketTable::Socket& s : sockets) {
        if (s.inode == 0)
            continue;
        Holders& h = holders[s.inode];
        h.lowest = h.count == 0 ? s.pid : std::min(h.lowest, s.pid);
        ++h.count;
    }
    // Only sockets with more than one holder need a decision.
    QHash<quint64, qint32> owner;
    for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
        if (it->count > 1)
            owner.insert(it.key(), it->lowest);
    }
    return owner;
}

} // namespace

NetSnapshot convert(const SocketTable::Look& look, double time)
{
    NetSnapshot snap(time);
    snap.source = sourceName;
    snap.countsBytes = true;
    snap.problems = look.problems;

    const QHash<quint64, qint32> shared = ownerOfShared(look.sockets);
    // The monitor names each process once for a run of its flows, so one
    // process's flows are kept together, as the connection tool lists them.
    // A process's place in the list, counted from 1.
    QHash<std::pair<qint32, QString>, qsizetype> processIndex;
    std::vector<QList<FlowSample>> flowsOf;
    qsizetype taken = 0;
    for (const SocketTable::Socket& s : look.sockets) {
        if (s.inode != 0) {
            const auto holder = shared.constFind(s.inode);
            if (holder != shared.constEnd() && *holder != s.pid)
                continue;
        }
        // Any program chooses its own name: it is shown, so no control
        // character or line break of it reaches a screen.
        QString process = ToolText::shown(s.process);
        qsizetype& index = processIndex[{s.pid, process}];
        if (index == 0) {
            snap.processes.append(ProcessSample{process, s.pid, 0, 0});
            flowsOf.emplace_back();
            index = snap.processes.size();
        }
        ProcessSample& owner = snap.processes[index - 1];
        owner.bytesIn += s.bytesIn;
        owner.bytesOut += s.bytesOut;
        flowsOf[size_t(index - 1)].append(flowOf(s, std::move(process)));
        ++taken;
    }
    snap.flows.reserve(taken);
    for (QList<FlowSample>& flows : flowsOf)
        snap.flows.append(std::move(flows));
    snap.closed.reserve(look.closed.size());
    for (const SocketTable::Socket& s : look.closed)
        snap.closed.append(flowOf(s, ToolText::shown(s.process)));
    snap.leftOutSockets = look.leftOut;
    return snap;
}

} // namespace KernelSockets
