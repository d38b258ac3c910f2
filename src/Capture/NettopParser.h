#pragma once

#include "Capture/NetModel.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

// Reads one sample of the connection tool's comma-separated output: process
// rows ("name.pid") each followed by their socket rows ("kind local<->remote").
// It never fails; a line it cannot use is skipped and described in the
// snapshot's problems.
namespace NettopParser {

// The column names that apply until the output brings its own header line.
inline const QStringList defaultHeader{
    QStringLiteral("time"),
    QString(),
    QStringLiteral("interface"),
    QStringLiteral("state"),
    QStringLiteral("bytes_in"),
    QStringLiteral("bytes_out"),
    QStringLiteral("rx_dupe"),
    QStringLiteral("rx_ooo"),
    QStringLiteral("re-tx"),
    QStringLiteral("rtt_avg"),
    QStringLiteral("rcvsize"),
    QStringLiteral("tx_win"),
    QStringLiteral("tc_class"),
    QStringLiteral("tc_mgt"),
    QStringLiteral("cc_algo"),
    QStringLiteral("P"),
    QStringLiteral("C"),
    QStringLiteral("R"),
    QStringLiteral("W"),
    QStringLiteral("arch"),
    QString(),
};

// Parses the text; the snapshot's time is the given one (default: now).
NetSnapshot parse(QStringView text);
NetSnapshot parse(QStringView text, double time);

struct FlowName {
    NetProto proto = NetProto::other;
    int family = 0;
    Endpoint local;
    Endpoint remote;
};

// A socket row's name field, such as "tcp4 192.0.2.20:58293<->203.0.113.5:443".
std::optional<FlowName> parseFlowName(QStringView name);

// One side of a socket: IPv6 sides put the port after the last ".", IPv4
// sides after the last ":".
Endpoint endpoint(QStringView text, int family);

// A process row's name field, "name.pid", split at its last ".".
std::optional<std::pair<QString, qint32>> splitProcess(QStringView name);

} // namespace NettopParser
