// Feeds arbitrary text to the fallback tool's record parser and checks what
// any result must satisfy: no notes, no byte counts, and sockets only for
// processes with a readable id.
#include "FuzzTarget.h"

#include "Capture/LsofParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const NetSnapshot snap = LsofParser::parse(text, 1);
    check(snap.source == u"lsof" && snap.time == 1 && snap.problems.isEmpty());

    const auto isLineEnd = [](QChar c) {
        return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\x85' || c == u'\u2028' || c == u'\u2029';
    };
    qsizetype fileLines = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        fileLines += text[i] == u'f' && (i == 0 || isLineEnd(text[i - 1]));
    check(snap.flows.size() <= fileLines);

    for (const FlowSample& f : snap.flows) {
        check(f.pid >= 0 && f.bytesIn == 0 && f.bytesOut == 0 && f.iface.isEmpty());
        check(f.family == 0 || f.family == 4 || f.family == 6);
        (void)f.key();
    }
    for (const ProcessSample& p : snap.processes)
        check(p.bytesIn == 0 && p.bytesOut == 0);
    return 0;
}
