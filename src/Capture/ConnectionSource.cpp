#include "Capture/ConnectionSource.h"

#include "Capture/KernelSockets.h"
#include "Capture/LsofParser.h"
#include "Capture/NettopParser.h"
#include "Capture/ToolText.h"
#include "Platform/PlatformInfo.h"
#include "Shared/WallClock.h"

namespace ConnectionSource {
namespace {

double now()
{
    return WallClock::now();
}

// The file lister's look with `note` last, or the empty look with
// `failedNote` when it printed nothing.
NetSnapshot fromLsof(const Runner& run, const QString& note, const QString& failedNote)
{
    const std::optional<VellCommand::Output> lsof = run(lsofPath, lsofArgs, lsofTimeout);
    if (lsof && !lsof->text.isEmpty()) {
        NetSnapshot snap = LsofParser::parse(lsof->text, now());
        snap.problems.append(note);
        return snap;
    }
    NetSnapshot none(now());
    none.problems.append(failedNote);
    none.source = QStringLiteral("none");
    none.countsBytes = false;
    return none;
}

} // namespace

NetSnapshot snapshot(const Runner& run, const SocketReader& read)
{
    return PlatformInfo::isMacOS ? fromNettop(run) : fromSocketTable(read, run);
}

NetSnapshot fromNettop(const Runner& run)
{
    const std::optional<VellCommand::Output> nettop = run(nettopPath, nettopArgs, nettopTimeout);
    if (nettop && nettop->status == 0 && nettop->text.contains(u"<->"))
        return NettopParser::parse(nettop->text, now());
    return fromLsof(
        run, QStringLiteral("nettop was not available; showing this user's connections from lsof (no byte counts)."),
        QStringLiteral("Could not read the connection list (nettop and lsof both failed)."));
}

NetSnapshot fromSocketTable(const SocketReader& read, const Runner& run)
{
    // The reader serialises its own looks (two monitors, a test's beside the
    // application's, may ask at once).
    const SocketTable::Look look = read();
    if (look.ok)
        return KernelSockets::convert(look, now());

    // The reason is the reader's own sentence, perhaps quoting the system's
    // error text: shown on one line, without its closing full stop.
    QString failure = ToolText::shown(look.failure).trimmed();
    while (failure.endsWith(u'.'))
        failure.chop(1);
    const QString reason = failure.isEmpty() ? QString() : QStringLiteral(": ") + failure;
    return fromLsof(run,
                    QStringLiteral("Could not read the kernel's socket table") + reason +
                        QStringLiteral("; showing this user's connections from lsof (no byte counts)."),
                    QStringLiteral("Could not read the connection list (the kernel's socket table and lsof both "
                                   "failed)."));
}

} // namespace ConnectionSource
