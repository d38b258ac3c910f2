/*
 * Gives googletest PrintTo overloads for Endpoint, FlowSample and ProcessSample, so a failed
 * EXPECT_EQ shows their fields instead of raw bytes.
 */
#pragma once

#include "Capture/NetModel.h"
#include "support/TestSupport.h"

#include <ostream>

// Readable failure messages for the network values.

inline void PrintTo(const Endpoint& e, std::ostream* os)
{
    *os << '{' << e.address.toStdString() << ", " << (e.port ? std::to_string(*e.port) : "none") << '}';
}

// Protocol text and family print side by side, such as tcp4.
inline void PrintTo(const FlowSample& f, std::ostream* os)
{
    *os << NetProtos::text(f.proto).toStdString() << f.family << ' ';
    PrintTo(f.local, os);
    *os << "<->";
    PrintTo(f.remote, os);
    *os << " iface=" << f.iface.toStdString() << " state=" << f.state.toStdString() << " in=" << f.bytesIn
        << " out=" << f.bytesOut << " pid=" << f.pid << " process=" << f.process.toStdString()
        << " program=" << f.program.toStdString();
}

inline void PrintTo(const ProcessSample& p, std::ostream* os)
{
    *os << p.name.toStdString() << '#' << p.pid << " in=" << p.bytesIn << " out=" << p.bytesOut;
}
