// One look turned into live state, history and alerts.
#include "Monitor/NetMonitor.h"

#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Base/VellRuntime.h"
#include "Capture/ReverseDNS.h"
#include "Shared/CanonicalText.h"
#include "Shared/NetAddress.h"
#include "Shared/VellError.h"
#include "Store/VellStore.h"

#include <QThread>

#include <algorithm>
#include <numeric>
#include <span>

namespace {

bool isParserNote(const QString& problem)
{
    return problem.startsWith(QStringLiteral("short line")) || problem.startsWith(QStringLiteral("unreadable"));
}

QString watchingDetail(qint64 apps)
{
    return (apps == 1 ? QStringLiteral("1 app was") : QString::number(apps) + QStringLiteral(" apps were"))
        + QString::fromUtf8(" already using the network when CRVN Portmoor first started. They are listed under "
                            "Apps as \u201cAlready here\u201d. From now on you'll get an alert the first time any "
                            "other app connects.");
}

} // namespace

QString NetMonitor::tooManyFlows(qsizetype flows)
{
    return QStringLiteral("This look listed %1 sockets; only the first %2 were taken in, the rest were left out.")
        .arg(flows)
        .arg(maxFlows);
}

IngestReport NetMonitor::ingest(const NetSnapshot& snapshot, const Identities& identities, VellStore& store)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const double now = snapshot.time;
    // Bytes are counted from every look whose source keeps byte counters. A
    // look without them (the file lister, which lists this user's sockets
    // only, or an empty look from nowhere), or one whose rows were rolled
    // back, keeps the counters of the last good look, so the next good look
    // counts what moved since then and never a flow's whole lifetime again.
    // Which flows are there is known from every look that lists any.
    const bool countsBytes = snapshot.countsBytes;
    const bool listsFlows = snapshot.source != u"none";
    // Rates spread the bytes over the time since the counters were taken.
    const double elapsed = countedAt_ ? std::max(now - *countedAt_, 0.5) : VellPrefs::pollSeconds();
    const bool learning = !store.meta(QStringLiteral("baseline"));
    const bool askNames = VellPrefs::rdnsOn() && !VellRuntime::isTesting();
    const RuleSet& rules = rulesOf(store);
    ReverseDNS& names = ReverseDNS::shared();

    QList<LiveConnection> live;
    QList<ListeningSocket> listening;
    QHash<QString, Seen> nextSeen;
    struct Totals {
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
    };
    QHash<QString, Totals> perApp;
    IngestReport report;

    source_ = snapshot.source;
    Q_EMIT sourceChanged();
    const auto problem = std::find_if_not(snapshot.problems.cbegin(), snapshot.problems.cend(), isParserNote);
    lastProblem_ = problem == snapshot.problems.cend() ? std::nullopt : std::optional<QString>(*problem);
    // A look is cut short rather than let hundreds of thousands of sockets
    // hold the main thread for seconds.
    const qsizetype taken = std::min<qsizetype>(snapshot.flows.size(), maxFlows);
    if (taken < snapshot.flows.size() && !lastProblem_)
        lastProblem_ = tooManyFlows(snapshot.flows.size());
    Q_EMIT lastProblemChanged();

    live.reserve(taken);
    nextSeen.reserve(taken);
    std::optional<QString> failure;
    try {
        store.db().transaction([&] {
            // The tool lists a process's sockets one after another: the
            // flows of one process share the identity found for the first.
            const FlowSample* owner = nullptr;
            AppIdentity ownerApp;
            for (const FlowSample& flow : std::span(snapshot.flows.constData(), size_t(taken))) {
                if (!owner || flow.pid != owner->pid || flow.process != owner->process) {
                    const auto known = identities.constFind(NetMonitor::processKey(flow.pid, flow.process));
                    ownerApp = known != identities.constEnd() ? *known : identify(flow.pid, flow.process);
                    owner = &flow;
                }
                AppIdentity app = ownerApp;

                if (flow.isListening() || (flow.remote.isWildcard() && flow.proto == NetProto::tcp)) {
                    if (flow.isListening() && flow.local.port) {
                        const qint64 port = *flow.local.port;
                        listening.append({ListeningSocket::makeID(app, flow.proto, flow.local.address, port), app,
                                          flow.proto, port, flow.local.address});
                    }
                    continue;
                }
                if (!flow.isConnected())
                    continue;

                QString key = flow.key();
                // The file lister can print one socket once per descriptor:
                // the first report of a flow is the one that counts.
                if (nextSeen.contains(key))
                    continue;
                report.flows += 1;
                const auto previous = seen_.constFind(key);
                const bool seenBefore = previous != seen_.constEnd();
                std::optional<Counters> before;
                if (countsBytes) {
                    if (seenCounts_) {
                        if (seenBefore)
                            before = previous->counters;
                    } else if (const auto kept = counters_.constFind(key); kept != counters_.constEnd()) {
                        before = *kept;
                    }
                }
                const auto delta = [&](qint64 total, qint64 Counters::*field) -> qint64 {
                    if (!countsBytes)
                        return 0;
                    if (!before)
                        return baselineTaken_ ? total : 0;
                    return std::max<qint64>(total - (*before).*field, 0);
                };
                const qint64 deltaIn = delta(flow.bytesIn, &Counters::bytesIn);
                const qint64 deltaOut = delta(flow.bytesOut, &Counters::bytesOut);
                const double firstSeen = seenBefore ? previous->firstSeen : now;

                // What depends only on the flow's address, its host name and
                // the rules is carried over from the flow's last look: a name
                // once found stays, and the rule is decided again only for a
                // new name or changed rules.
                const QString& address = flow.remote.address;
                AddressKind kind;
                if (seenBefore) {
                    kind = previous->kind;
                } else {
                    const auto ip = IPAddress::parse(address);
                    kind = ip ? ip->kind() : AddressKind::publicNet;
                }
                QString host = seenBefore ? previous->host : QString();
                if (host.isEmpty()) {
                    host = names.cached(address).value_or(QString());
                    if (host.isEmpty()) {
                        if (askNames)
                            names.request(address);
                        host = store.cachedHost(address).value_or(QString());
                    }
                }
                std::optional<Rule> rule;
                if (seenBefore && previous->rulesVersion == rulesVersion_ && previous->host == host) {
                    rule = previous->rule;
                } else {
                    rule = rules.decide({app.key, address, host.isEmpty() ? std::nullopt : std::optional<QString>(host),
                                         flow.remote.port, flow.proto});
                }
                nextSeen.insert(key, {firstSeen, kind, host, rule, rulesVersion_, {flow.bytesIn, flow.bytesOut}});
                live.append({std::move(key), std::move(app), flow, kind, std::move(host), double(deltaIn) / elapsed,
                             double(deltaOut) / elapsed, std::move(rule), firstSeen});
                if (kind == AddressKind::loopback)
                    continue;
                const LiveConnection& row = live.back();

                report.counted += 1;
                report.bytesIn += deltaIn;
                report.bytesOut += deltaOut;
                report.alerts += engine_.observe(row.app, flow, kind, row.host, row.rule, store, now, learning);
                Totals& totals = perApp[row.app.key];
                totals.bytesIn += deltaIn;
                totals.bytesOut += deltaOut;
                if (!seenBefore || deltaIn > 0 || deltaOut > 0)
                    store.recordConnection(row.app.key, flow.proto, flow.remote, flow.local.port, row.host, flow.iface, now,
                                           deltaIn, deltaOut);
            }
            for (auto it = perApp.cbegin(); it != perApp.cend(); ++it)
                store.touchApp(it.key(), now, it->bytesIn, it->bytesOut);
            store.addTraffic(now, report.bytesIn, report.bytesOut);
            if (learning) {
                const qint64 apps = store.appCount();
                store.setMeta(QStringLiteral("baseline"), CanonicalText::shortestDecimal(now));
                store.addAlert({.id = 0,
                                .time = now,
                                .kind = AlertKind::info,
                                .appKey = QString(),
                                .appName = VellInfo::appName,
                                .title = QStringLiteral("Portmoor is watching"),
                                .detail = watchingDetail(apps),
                                .remote = QString(),
                                .status = AlertStatus::dismissed});
                report.learned = apps;
            }
        });
    } catch (const VellError& error) {
        failure = error.errorDescription();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }

    if (failure) {
        lastProblem_ = QStringLiteral("Could not save history: ") + *failure;
        Q_EMIT lastProblemChanged();
        // Their rows were rolled back, and SQLite hands the same ids out
        // again: an answer to one of these must not find another alert.
        for (auto& alert : report.alerts)
            alert.id = 0;
    }
    if (!failure && countsBytes) {
        seen_ = std::move(nextSeen);
        seenCounts_ = true;
        counters_.clear();
        baselineTaken_ = true;
        countedAt_ = now;
    } else if (!failure && listsFlows) {
        // The counters move aside, for the next look that counts bytes.
        if (seenCounts_) {
            for (auto it = seen_.cbegin(); it != seen_.cend(); ++it)
                counters_.insert(it.key(), it->counters);
            seenCounts_ = false;
        }
        seen_ = std::move(nextSeen);
    }

    // Sorted by position, then moved once: a live row is large to move.
    std::vector<qsizetype> order(size_t(live.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&live](qsizetype i, qsizetype j) {
        const LiveConnection& a = live[i];
        const LiveConnection& b = live[j];
        const double totalA = a.rateIn + a.rateOut, totalB = b.rateIn + b.rateOut;
        if (totalA != totalB)
            return totalA > totalB;
        return CanonicalText::compareCodePoints(a.app.name, b.app.name) > 0;
    });
    QList<LiveConnection> sorted;
    sorted.reserve(live.size());
    for (const qsizetype i : order)
        sorted.append(std::move(live[i]));
    live_ = std::move(sorted);
    Q_EMIT liveChanged();

    QSet<QString> socketIDs;
    QList<ListeningSocket> sockets;
    for (auto& socket : listening) {
        if (!socketIDs.contains(socket.id)) {
            socketIDs.insert(socket.id);
            sockets.append(std::move(socket));
        }
    }
    std::stable_sort(sockets.begin(), sockets.end(), [](const ListeningSocket& a, const ListeningSocket& b) {
        const int byName = CanonicalText::compareCodePoints(a.app.name, b.app.name);
        return byName != 0 ? byName < 0 : a.port < b.port;
    });
    listening_ = std::move(sockets);
    Q_EMIT listeningChanged();

    rateIn_ = double(report.bytesIn) / elapsed;
    Q_EMIT rateInChanged();
    rateOut_ = double(report.bytesOut) / elapsed;
    Q_EMIT rateOutChanged();

    QList<RatePoint> graph = std::move(graph_);
    graph.append({now, rateIn_, rateOut_});
    if (graph.size() > graphLength)
        graph.remove(0, graph.size() - graphLength);
    setGraph(std::move(graph));
    setLastUpdate(now);

    if (const qint64 open = store.openAlertCount(); open != openAlerts_)
        setOpenAlerts(open);
    if (!report.alerts.isEmpty() || report.learned >= 1)
        store.changed();
    engine_.deliver(report.alerts);
    if (ownerLookup)
        ownerLookup(live_);
    return report;
}
