/*
 * Builds the self-test's fixture values: test app identities, flow samples, snapshots and the
 * identity map the monitor looks up. feed ingests a snapshot into a store through a monitor, and
 * turnRunLoop spins a local event loop for a fixed time.
 */
#include "SelfTest/Fixtures.h"

#include <QEventLoop>
#include <QTimer>

namespace VellSelfTest {

AppIdentity ident(const QString& name)
{
    const QString key = QStringLiteral("com.test.") + name.toLower();
    return {
        .key = key,
        .name = name,
        .path = QStringLiteral("/Applications/") + name + QStringLiteral(".app"),
        .bundleID = key,
        .builtIn = false,
    };
}

FlowSample flow(qint32 pid, const QString& process, const QString& remote, qint64 remotePort,
                const FlowOptions& options)
{
    // Any colon marks IPv6, so the family and local address follow from the remote text alone.
    const bool v6 = remote.contains(u':');
    return {
        .proto = options.proto,
        .family = v6 ? 6 : 4,
        .local = {v6 ? QStringLiteral("2001:db8::2") : QStringLiteral("192.168.1.20"), options.localPort},
        .remote = {remote, remotePort},
        .iface = QStringLiteral("en0"),
        .state = options.proto == NetProto::tcp ? QStringLiteral("Established") : QString(),
        .bytesIn = options.bytesIn,
        .bytesOut = options.bytesOut,
        .pid = pid,
        .process = process,
    };
}

NetSnapshot snap(double time, const QList<FlowSample>& flows)
{
    NetSnapshot look;
    look.time = time;
    look.flows = flows;
    return look;
}

NetMonitor::Identities ids(const QList<FlowSample>& flows)
{
    NetMonitor::Identities identities;
    for (const FlowSample& f : flows)
        identities.insert(NetMonitor::processKey(f.pid, f.process), ident(f.process));
    return identities;
}

IngestReport feed(NetMonitor& monitor, VellStore& store, double time, const QList<FlowSample>& flows)
{
    return monitor.ingest(snap(time, flows), ids(flows), store);
}

void turnRunLoop(int ms)
{
    // The loop quits only when the timer fires, so the call blocks for the whole duration.
    QEventLoop loop;
    // A single shot of two seconds or more is a coarse timer by default,
    // which may fire up to 5 % early.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace VellSelfTest
