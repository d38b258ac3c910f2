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

IngestReport NetMonitor::ingest(const NetSnapshot& snapshot, const Identities& identities, VellStore& store)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const double now = snapshot.time;
    const double elapsed = lastUpdate_ ? std::max(now - *lastUpdate_, 0.5) : VellPrefs::pollSeconds();
    const bool learning = !store.meta(QStringLiteral("baseline"));
    const bool askNames = VellPrefs::rdnsOn() && !VellRuntime::isTesting();
    const RuleSet& rules = rulesOf(store);
    ReverseDNS& names = ReverseDNS::shared();

    QList<LiveConnection> live;
    QList<ListeningSocket> listening;
    QHash<QString, Previous> next;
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
    Q_EMIT lastProblemChanged();

    live.reserve(snapshot.flows.size());
    next.reserve(snapshot.flows.size());
    std::optional<QString> failure;
    try {
        store.db().transaction([&] {
            for (const FlowSample& flow : snapshot.flows) {
                const QString processKey = NetMonitor::processKey(flow.pid, flow.process);
                const auto known = identities.constFind(processKey);
                AppIdentity app = known != identities.constEnd() ? *known : identify(flow.pid, flow.process);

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
                if (next.contains(key))
                    continue;
                report.flows += 1;
                const auto previous = prev_.constFind(key);
                const bool seenBefore = previous != prev_.constEnd();
                const auto delta = [&](qint64 total, qint64 before) -> qint64 {
                    if (!seenBefore)
                        return baselineTaken_ ? total : 0;
                    return std::max<qint64>(total - before, 0);
                };
                const qint64 deltaIn = delta(flow.bytesIn, seenBefore ? previous->bytesIn : 0);
                const qint64 deltaOut = delta(flow.bytesOut, seenBefore ? previous->bytesOut : 0);
                const double firstSeen = seenBefore ? previous->firstSeen : now;
                next.insert(key, {flow.bytesIn, flow.bytesOut, firstSeen});

                const QString& address = flow.remote.address;
                const auto ip = IPAddress::parse(address);
                const AddressKind kind = ip ? ip->kind() : AddressKind::publicNet;

                QString host = names.cached(address).value_or(QString());
                if (host.isEmpty()) {
                    if (askNames)
                        names.request(address);
                    host = store.cachedHost(address).value_or(QString());
                }

                std::optional<Rule> rule = rules.decide(
                    {app.key, address, host.isEmpty() ? std::nullopt : std::optional<QString>(host), flow.remote.port,
                     flow.proto});
                live.append({std::move(key), std::move(app), flow, kind, host, double(deltaIn) / elapsed,
                             double(deltaOut) / elapsed, std::move(rule), firstSeen});
                if (kind == AddressKind::loopback)
                    continue;
                const LiveConnection& row = live.back();

                report.counted += 1;
                report.bytesIn += deltaIn;
                report.bytesOut += deltaOut;
                report.alerts += engine_.observe(row.app, flow, kind, host, row.rule, store, now, learning);
                Totals& totals = perApp[row.app.key];
                totals.bytesIn += deltaIn;
                totals.bytesOut += deltaOut;
                if (!seenBefore || deltaIn > 0 || deltaOut > 0)
                    store.recordConnection(row.app.key, flow.proto, flow.remote, flow.local.port, host, flow.iface, now,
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
    baselineTaken_ = true;
    prev_ = std::move(next);

    std::stable_sort(live.begin(), live.end(), [](const LiveConnection& a, const LiveConnection& b) {
        const double totalA = a.rateIn + a.rateOut, totalB = b.rateIn + b.rateOut;
        if (totalA != totalB)
            return totalA > totalB;
        return CanonicalText::compareCodePoints(a.app.name, b.app.name) > 0;
    });
    live_ = std::move(live);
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
