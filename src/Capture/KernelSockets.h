#pragma once

#include "Capture/NetModel.h"
#include "Platform/SocketTable.h"

#include <QString>

// Turns a look at the kernel's socket table into the snapshot the monitor
// reads, as the tool parsers do for their text. TCP sockets carry the
// kernel's running byte totals; UDP sockets carry none, so theirs stay 0.
namespace KernelSockets {

// The snapshot's source name.
inline const QString sourceName = QStringLiteral("kernel");

// The look's sockets as flows, grouped by process in the order the
// processes first appear, each process with the sum of its flows' bytes,
// and its closed sockets as the snapshot's closed flows; each flow carries
// its socket's cookie and its owner's program. The look's notes become the
// snapshot's problems, taken at `time`.
NetSnapshot convert(const SocketTable::Look& look, double time);

} // namespace KernelSockets
