#include "Capture/ConnectionSource.h"

#include "Capture/LsofParser.h"
#include "Capture/NettopParser.h"
#include "Shared/WallClock.h"

namespace ConnectionSource {
namespace {

double now() { return WallClock::now(); }

} // namespace

NetSnapshot snapshot(const Runner& run)
{
    const std::optional<VellCommand::Output> nettop = run(nettopPath, nettopArgs, nettopTimeout);
    if (nettop && nettop->status == 0 && nettop->text.contains(u"<->"))
        return NettopParser::parse(nettop->text, now());

    const std::optional<VellCommand::Output> lsof = run(lsofPath, lsofArgs, lsofTimeout);
    if (lsof && !lsof->text.isEmpty()) {
        NetSnapshot snap = LsofParser::parse(lsof->text, now());
        snap.problems.append(
            QStringLiteral("nettop was not available; showing this user's connections from lsof (no byte counts)."));
        return snap;
    }

    NetSnapshot none(now());
    none.problems.append(QStringLiteral("Could not read the connection list (nettop and lsof both failed)."));
    none.source = QStringLiteral("none");
    none.countsBytes = false;
    return none;
}

} // namespace ConnectionSource
