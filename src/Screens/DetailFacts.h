#pragma once

#include "Capture/OwnerLookup.h"
#include "Monitor/LiveState.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the connection detail pane says about one live connection, in plain
// words. Plain functions of their inputs.
namespace DetailFacts {

// The eight facts as (caption, value), in the pane's order: program,
// process, destination, port and protocol, what it is, state, since, bytes.
QList<std::pair<QString, QString>> facts(const LiveConnection& conn);
// "443 · TCP · Secure web (HTTPS)", "any · UDP"
QString portAndProtocol(const LiveConnection& conn);

// The owner's three lines: the summary, the network and its range, the
// registry that answered.
QString ownerText(const OwnerInfo& owner);

// Which form the owner section takes.
enum class OwnerForm {
    hidden, // not an internet address: no section at all
    known,  // the owner, as a fact
    asking, // a lookup is under way
    button, // "Who owns this address?", with the last error under it if any
};
// A known owner wins over a running lookup, a running lookup over the button.
OwnerForm ownerForm(const LiveConnection& conn, bool ownerKnown, bool busy);

} // namespace DetailFacts
