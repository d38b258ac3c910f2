#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Plain-language names of the well-known ports a connection is likely to use,
// for people who do not know what port 993 is. Keyed by port only, whatever
// the protocol.
namespace PortNames {

// None for no port and for a port not in the table.
std::optional<QString> name(std::optional<qint64> port);

} // namespace PortNames
