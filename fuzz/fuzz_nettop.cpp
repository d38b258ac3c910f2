// Feeds arbitrary text to the connection tool's parser and checks what any
// result must satisfy: sockets belong to a process row, and every skipped
// line is described with one of the known notes.
#include "FuzzTarget.h"

#include "Capture/NettopParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

const QString kNotes[] = {
    QStringLiteral("short line skipped: "),
    QStringLiteral("unknown connection type skipped: "),
    QStringLiteral("unreadable row skipped: "),
    QStringLiteral("connection without a process: "),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const NetSnapshot snap = NettopParser::parse(text, 1);
    check(snap.source == u"nettop" && snap.time == 1);

    qsizetype lines = 0;
    for (QChar c : text)
        lines += c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\x85' || c == u'\u2028' ||
                 c == u'\u2029';
    check(snap.processes.size() + snap.flows.size() + snap.problems.size() <= lines + 1);

    for (const FlowSample& f : snap.flows) {
        const bool owned = std::any_of(snap.processes.begin(), snap.processes.end(),
                                       [&](const ProcessSample& p) { return p.pid == f.pid && p.name == f.process; });
        check(owned);
        check(f.family == 0 || f.family == 4 || f.family == 6);
        check(!f.local.address.isEmpty() && !f.remote.address.isEmpty());
        (void)f.key();
    }
    for (const QString& problem : snap.problems) {
        check(std::any_of(std::begin(kNotes), std::end(kNotes), [&](const QString& note) {
            return problem.startsWith(note) && problem.size() - note.size() <= qsizetype(text.size());
        }));
    }
    return 0;
}
