#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

// One look at the machine's network activity, as plain values: the parsers
// build them on the look's thread and the monitor reads copies.

enum class NetProto { tcp, udp, quic, icmp, other };

namespace NetProtos {
inline constexpr std::array<NetProto, 5> allCases{NetProto::tcp, NetProto::udp, NetProto::quic, NetProto::icmp,
                                                  NetProto::other};
// The stored form: "tcp", "udp", "quic", "icmp", "other".
QString text(NetProto proto);
// Exactly one of the five texts, as written; anything else gives none.
std::optional<NetProto> fromText(const QString& text);
// The text in capitals, as the screens show it.
QString label(NetProto proto);
} // namespace NetProtos

struct Endpoint {
    QString address;            // without brackets; "*" or empty = any address
    std::optional<qint64> port; // absent when the tool printed none

    bool isWildcard() const { return address.isEmpty() || address == u"*"; }
    // The address (in brackets when it holds a ':'), then ":" and the port.
    QString text() const;

    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};
size_t qHash(const Endpoint& e, size_t seed = 0);

struct FlowSample {
    NetProto proto = NetProto::other;
    int family = 0; // 4, 6 or 0 when the tool did not say
    Endpoint local;
    Endpoint remote;
    QString iface;
    QString state;
    qint64 bytesIn = 0; // running totals reported by the tool
    qint64 bytesOut = 0;
    qint32 pid = 0;
    QString process;
    // The kernel's lasting number for the socket where the source has one
    // (the socket table's cookie), else 0. Not part of the key: it tells the
    // same socket under a new key when its owner changes.
    quint64 socket = 0;
    // Among a snapshot's closed flows: one the look that hands it on was the
    // first to list, destroyed while it was read, so nothing counted it before.
    bool firstLook = false;
    // The owner's executable as the look found it, where the source says
    // (the socket table), else empty: the process may be gone by the time
    // its app is named. Not part of the key.
    QString program{};

    // pid|process|proto+family|local|remote: the flow's identity across looks.
    QString key() const;
    bool isListening() const;
    bool isConnected() const { return !remote.isWildcard(); }

    friend bool operator==(const FlowSample&, const FlowSample&) = default;
};
size_t qHash(const FlowSample& f, size_t seed = 0);

struct ProcessSample {
    QString name;
    qint32 pid = 0;
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;

    friend bool operator==(const ProcessSample&, const ProcessSample&) = default;
};
size_t qHash(const ProcessSample& p, size_t seed = 0);

struct NetSnapshot {
    double time = 0; // seconds since 1970, when the tool's output was parsed
    QList<ProcessSample> processes;
    QList<FlowSample> flows;
    // Connections an earlier look listed that no process holds any more,
    // under their last owner, with their latest running totals (the last
    // ones once the kernel destroyed them). Not open, so not live; what
    // they moved since the last look still counts. Only the socket table
    // gives them.
    QList<FlowSample> closed;
    // The sockets (as FlowSample::socket) of connections still open that the
    // source left out of `flows` to stay within its cap.
    QList<quint64> leftOutSockets;
    QStringList problems;
    QString source = QStringLiteral("nettop"); // "nettop", "kernel", "lsof" or "none"
    // Whether the flows' byte counters are the kernel's running totals (the
    // connection tool and the kernel's socket table) rather than zeros
    // standing in for counts the source does not have (the file lister and
    // an empty look).
    bool countsBytes = true;

    explicit NetSnapshot(double time_ = 0) : time(time_) {}
};
