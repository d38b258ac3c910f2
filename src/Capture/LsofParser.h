#pragma once

#include "Capture/NetModel.h"

#include <QString>
#include <QStringView>

// Reads the fallback tool's field records ("p" process id, "c" command, "f"
// file, "t" type, "P" protocol, "n" name, "T" TCP information), one field a
// line. The tool reports no byte counts and no interface. It never fails and
// reports nothing: what it cannot use it skips.
namespace LsofParser {

// Parses the text; the snapshot's time is the given one (default: now).
NetSnapshot parse(QStringView text);
NetSnapshot parse(QStringView text, double time);

// One side of a socket name: "192.0.2.20:58293", "[2001:db8::2]:443", "*:*".
Endpoint endpoint(QStringView text);

// The tool's TCP state in the form the rest of the system uses ("Established").
QString stateName(QStringView text);

} // namespace LsofParser
