#pragma once

#include "Monitor/LiveState.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What the Live Connections screen shows of the monitor's live list: which
// rows pass the user's filter, which of them is selected, how many are drawn
// and the texts of a row. Plain functions of their inputs.
namespace LiveFilter {

// Rows beyond this many filtered rows are neither drawn nor counted.
inline constexpr int drawnCap = 400;

// The scope choices as (value, label), in the picker's order.
const QList<std::pair<QString, QString>>& scopes();

struct Filter {
    QString search;
    QString scope = QStringLiteral("all"); // "all", "internet" or "local"
    bool showLoopback = false;
};

// The search text lower-cased and cut at every plain space, empty pieces
// dropped; tabs and other white space stay inside a term.
QStringList terms(const QString& search);
// App name, host, address, port (0 when none) and stored protocol, joined by
// spaces and lower-cased: what the terms are looked for in.
QString haystack(const LiveConnection& row);
bool passes(const LiveConnection& row, const Filter& filter, const QStringList& terms);
// The rows that pass, in the monitor's order. Every term is matched
// literally, as a piece of text.
QList<LiveConnection> apply(const QList<LiveConnection>& live, const Filter& filter);
// The first filtered row with the selected id, looked for in every filtered
// row, drawn or not.
std::optional<LiveConnection> selected(const QList<LiveConnection>& filtered, const std::optional<QString>& id);

// The table's text when no row passes.
QString emptyText(std::optional<double> lastUpdate);
// The destination's first line: the host (else the address), then ":" and
// the port when there is one. An IPv6 address stays without brackets.
QString destination(const LiveConnection& row);
// Its second line: the address and " · " when the host is known, then what
// kind of place it is.
QString destinationDetail(const LiveConnection& row);

} // namespace LiveFilter
