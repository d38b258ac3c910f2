#pragma once

#include "Capture/AppIdentity.h"
#include "Capture/NetModel.h"
#include "Monitor/NetMonitor.h"

#include <QList>
#include <QString>

class VellStore;

// The small makers the self-test's groups and scenarios build their data
// with, so they all speak of the same test apps, addresses and byte counts.
// Pure, except feed, which drives the monitor it is given, and turnRunLoop.
namespace VellSelfTest {

// 2026-09-21 14:13:20 UTC: 20 s past a whole minute, so looks up to 39 s
// later fall into the same traffic minute.
inline constexpr double t0 = 1'790'000'000.0;

// The test app called `name`: key "com.test." and the name in lower case
// (also its bundle identifier), path "/Applications/<name>.app".
AppIdentity ident(const QString& name);

// What a test flow may change; the defaults are a TCP flow that has seen
// 1000 bytes in and 500 out from local port 50000.
struct FlowOptions {
    NetProto proto = NetProto::tcp;
    qint64 bytesIn = 1000; // running totals, as a look reports them
    qint64 bytesOut = 500;
    qint64 localPort = 50000;
};

// One connection of process `pid`/`process` to `remote` (taken unchanged) and
// `remotePort`, on "en0". A colon anywhere in `remote` makes it IPv6 from
// local address 2001:db8::2, otherwise IPv4 from 192.168.1.20. Only TCP
// flows carry the state "Established".
FlowSample flow(qint32 pid, const QString& process, const QString& remote, qint64 remotePort,
                const FlowOptions& options = {});

// A look at `time` holding exactly these flows.
NetSnapshot snap(double time, const QList<FlowSample>& flows);

// The identities of the flows' processes, keyed as the monitor looks them up.
NetMonitor::Identities ids(const QList<FlowSample>& flows);

// Lets timers fire and queued work come back for `ms`, never less: a check
// whose label names the duration must have waited all of it.
void turnRunLoop(int ms);

// Ingests snap(time, flows) with ids(flows) into `store` through `monitor`.
IngestReport feed(NetMonitor& monitor, VellStore& store, double time, const QList<FlowSample>& flows);

} // namespace VellSelfTest
