#pragma once

#include "Capture/AppIdentity.h"
#include "Capture/NetModel.h"
#include "Shared/NetAddress.h"
#include "Store/Rule.h"
#include "Store/StoreRecords.h"

#include <QList>
#include <QString>

#include <optional>

// What the monitor learned from its latest look. Rebuilt on every look and
// never stored.

// One connected flow of the live list.
struct LiveConnection {
    QString id; // the flow's key
    AppIdentity app;
    FlowSample flow;                           // as the look reported it
    AddressKind kind = AddressKind::publicNet; // publicNet when the remote is no address
    QString host;                              // "" when no name is known
    double rateIn = 0;                         // bytes per second over the last poll interval
    double rateOut = 0;
    std::optional<Rule> rule; // the deciding rule
    double firstSeen = 0;     // start of the flow's present unbroken run of looks

    // The host name, else the remote address (without the port).
    QString remoteLabel() const { return host.isEmpty() ? flow.remote.address : host; }

    friend bool operator==(const LiveConnection&, const LiveConnection&) = default;
};

// An app accepting connections.
struct ListeningSocket {
    QString id; // app key|protocol|local address|port
    AppIdentity app;
    NetProto proto = NetProto::tcp;
    qint64 port = 0;
    QString address; // the local address as the look gave it ("*" for any)

    static QString makeID(const AppIdentity& app, NetProto proto, const QString& address, qint64 port);
    // Reachable from elsewhere: anything but a parsable loopback address.
    bool exposed() const;

    friend bool operator==(const ListeningSocket&, const ListeningSocket&) = default;
};

// One point of the traffic graph; loopback traffic is not in it.
struct RatePoint {
    double time = 0;
    double inRate = 0;
    double outRate = 0;

    friend bool operator==(const RatePoint&, const RatePoint&) = default;
};

// What one look produced.
struct IngestReport {
    qint64 flows = 0;   // connected flows, loopback included
    qint64 counted = 0; // connected flows to a remote that is not loopback
    qint64 bytesIn = 0; // new bytes of the counted flows since the previous look
    qint64 bytesOut = 0;
    QList<VellAlert> alerts; // raised and stored, in order, with their ids
    qint64 learned = 0;      // apps in the store when this look took the first-run baseline

    friend bool operator==(const IngestReport&, const IngestReport&) = default;
};
