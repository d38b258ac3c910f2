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
    return (apps == 1 ? QStringLiteral("1 app was") : QString::number(apps) + QStringLiteral(" apps were")) +
           QString::fromUtf8(" already using the network when CRVN Portmoor first started. They are listed under "
                             "Apps as \u201cAlready here\u201d. From now on you'll get an alert the first time any "
                             "other app connects.");
}

} // namespace

// What one look gathers on its way through the steps of the ingest.
struct NetMonitor::Intake {
    struct Totals {
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
    };

    const NetSnapshot& snapshot;
    const Identities& identities;
    VellStore& store;
    double now = 0;
    // Bytes are counted from every look whose source keeps byte counters. A
    // look without them (the file lister, which lists this user's sockets
    // only, or an empty look from nowhere), or one whose rows were rolled
    // back, keeps the counters of the last good look, so the next good look
    // counts what moved since then and never a flow's whole lifetime again.
    // Which flows are there is known from every look that lists any.
    bool countsBytes = false;
    bool listsFlows = false;
    double elapsed = 0; // the time the counted bytes are spread over
    bool learning = false;
    bool askNames = false;
    const RuleSet& rules;
    ReverseDNS& names;
    // Whether the look's save failed before its flows were all taken in
    // (another program holds the write lock, a write failed): it is still
    // taken in for the live list and the rates, and writes nothing.
    bool dry = false;
    // A look is cut short rather than let hundreds of thousands of sockets
    // hold the main thread for seconds.
    qsizetype taken = 0;

    QList<LiveConnection> live{};
    QList<ListeningSocket> listening{};
    QHash<QString, Seen> nextSeen{};
    // Socket to the key it was counted under in the last look that counted
    // bytes; made only in a look that meets a known socket under a new key.
    std::optional<QHash<quint64, QString>> formerKeys{};
    QHash<QString, Totals> perApp{};
    IngestReport report{};
};

// What the flow's remote end is, carried over from its last look where it
// was seen.
struct NetMonitor::Destination {
    AddressKind kind = AddressKind::publicNet;
    QString host;
    std::optional<Rule> rule;
};

QString NetMonitor::tooManyFlows(qsizetype flows)
{
    return QStringLiteral("This look listed %1 sockets; only the first %2 were taken in, the rest were left out.")
        .arg(flows)
        .arg(maxFlows);
}

IngestReport NetMonitor::ingest(const NetSnapshot& snapshot, const Identities& identities, VellStore& store)
{
    Q_ASSERT(QThread::currentThread() == thread());
    saveNames();
    Intake look{.snapshot = snapshot,
                .identities = identities,
                .store = store,
                .now = snapshot.time,
                .countsBytes = snapshot.countsBytes,
                .listsFlows = snapshot.source != u"none",
                // Rates spread the bytes over the time since the counters were taken.
                .elapsed = countedAt_ ? std::max(snapshot.time - *countedAt_, 0.5) : VellPrefs::pollSeconds(),
                .learning = !store.meta(QStringLiteral("baseline")),
                .askNames = VellPrefs::rdnsOn() && !VellRuntime::isTesting(),
                .rules = rulesOf(store),
                .names = ReverseDNS::shared(),
                .taken = std::min<qsizetype>(snapshot.flows.size(), maxFlows)};

    takeProblems(look);
    std::optional<QString> failure;
    {
        const SQLiteDB::ShortLockWait quick(store.db(), lockWait);
        failure = writeLook(look);
    }
    engine_.endLook(store, !failure);
    if (failure)
        reportFailure(*failure, look.report);
    keepCounters(look, failure.has_value());
    publish(look);
    return look.report;
}

void NetMonitor::takeProblems(const Intake& look)
{
    source_ = look.snapshot.source;
    Q_EMIT sourceChanged();
    const QStringList& problems = look.snapshot.problems;
    const auto problem = std::find_if_not(problems.cbegin(), problems.cend(), isParserNote);
    lastProblem_ = problem == problems.cend() ? std::nullopt : std::optional<QString>(*problem);
    if (look.taken < look.snapshot.flows.size() && !lastProblem_)
        lastProblem_ = tooManyFlows(look.snapshot.flows.size());
    Q_EMIT lastProblemChanged();
}

std::optional<QString> NetMonitor::writeLook(Intake& look)
{
    look.live.reserve(look.taken);
    look.nextSeen.reserve(look.taken);
    bool classified = false;
    std::optional<QString> failure;
    try {
        look.store.db().transaction([&] {
            engine_.writeUnsaved(look.store);
            classifyFlows(look);
            classified = true;
            writeTotals(look);
            if (look.learning)
                takeBaseline(look);
        });
    } catch (const VellError& error) {
        failure = error.errorDescription();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure && !classified) {
        // The save could not begin, or stopped on a flow (a damaged index, a
        // full disk): the look is taken in afresh, writing nothing, so that
        // the window shows all of it. Of the stopped pass only the engine's
        // memory outlives the look: the alerts raised before the stop, kept
        // for the next saved look and delivered with this one. The flows
        // after the stop were not observed; the next saved look observes them.
        QList<VellAlert> raised = std::move(look.report.alerts);
        look.live.clear();
        look.listening.clear();
        look.nextSeen.clear();
        look.perApp.clear();
        look.report = IngestReport{.alerts = std::move(raised)};
        look.dry = true;
        try {
            classifyFlows(look);
        } catch (...) {
            // Only what the window shows is lost, and only for this look.
        }
    }
    return failure;
}

void NetMonitor::classifyFlows(Intake& look)
{
    // The tool lists a process's sockets one after another: the flows of
    // one process share the identity found for the first.
    const FlowSample* owner = nullptr;
    AppIdentity ownerApp;
    for (const FlowSample& flow : std::span(look.snapshot.flows.constData(), size_t(look.taken))) {
        if (!owner || flow.pid != owner->pid || flow.process != owner->process) {
            ownerApp = ownerOf(look, flow);
            owner = &flow;
        }
        if (flow.isListening() || (flow.remote.isWildcard() && flow.proto == NetProto::tcp)) {
            if (flow.isListening() && flow.local.port) {
                const qint64 port = *flow.local.port;
                look.listening.append({ListeningSocket::makeID(ownerApp, flow.proto, flow.local.address, port),
                                       ownerApp, flow.proto, port, flow.local.address});
            }
            continue;
        }
        if (flow.isConnected())
            takeConnection(look, flow, ownerApp);
    }
    if (look.countsBytes) {
        for (const FlowSample& flow : look.snapshot.closed)
            takeClosed(look, flow);
        // After the look's own: one it hands on again has later counters.
        for (const FlowSample& flow : std::as_const(owedClosed_))
            takeClosed(look, flow);
    }
}

AppIdentity NetMonitor::ownerOf(const Intake& look, const FlowSample& flow)
{
    const auto known = look.identities.constFind(NetMonitor::processKey(flow.pid, flow.process));
    return known != look.identities.constEnd() ? *known : identify(flow.pid, flow.process, flow.program);
}

void NetMonitor::takeConnection(Intake& look, const FlowSample& flow, AppIdentity app, bool open)
{
    QString key = flow.key();
    // The file lister can print one socket once per descriptor: the first
    // report of a flow is the one that counts.
    if (look.nextSeen.contains(key))
        return;
    look.report.flows += 1;
    const auto found = seen_.constFind(key);
    const Seen* previous = found != seen_.constEnd() ? &*found : nullptr;
    const auto [deltaIn, deltaOut] = countBytes(look, flow, countedBefore(look, key, flow.socket));
    const double firstSeen = previous ? previous->firstSeen : look.now;
    Destination to = destinationOf(look, flow, app, previous);

    look.nextSeen.insert(
        key,
        {firstSeen, to.kind, to.host, to.rule, rulesVersion_, {flow.bytesIn, flow.bytesOut, flow.socket}, app.key});
    LiveConnection row{std::move(key),
                       std::move(app),
                       flow,
                       to.kind,
                       std::move(to.host),
                       double(deltaIn) / look.elapsed,
                       double(deltaOut) / look.elapsed,
                       std::move(to.rule),
                       firstSeen};
    // Live before it is recorded: a look whose store write fails on it is
    // still published with it.
    if (open)
        look.live.append(std::move(row));
    if (to.kind != AddressKind::loopback)
        recordFlow(look, open ? look.live.back() : row, deltaIn, deltaOut, previous != nullptr);
}

void NetMonitor::takeClosed(Intake& look, const FlowSample& flow)
{
    // Only a flow counted before has anything to finish, and it finishes
    // from the counters of the last look that counted bytes: a look without
    // counts in between (the file lister, which may also have missed it)
    // moved none of them. A closed socket this session never counted (its
    // look was dropped, or the session began since) counts nothing rather
    // than its whole life, unless the look that handed it on was the first
    // to list it, or a look that was not saved met it.
    QString key = flow.key();
    const Seen* previous = countedSeen(key);
    if (!previous && flow.socket != 0) {
        if (const QString* former = formerKey(look, flow.socket)) {
            key = *former;
            previous = countedSeen(key);
        }
    }
    if (!previous) {
        if (flow.firstLook || metUnsaved_.contains(key))
            takeConnection(look, flow, ownerOf(look, flow), false);
        return;
    }
    if (look.nextSeen.contains(key))
        return;
    const auto [deltaIn, deltaOut] = countBytes(look, flow, &previous->counters);
    // Carried on: a socket still sending what was left counts again next
    // look. The flow as the last look listed it, when it did, knows its
    // host best.
    const auto listed = seen_.constFind(key);
    Seen next = listed != seen_.constEnd() ? *listed : *previous;
    next.counters = {flow.bytesIn, flow.bytesOut, flow.socket};
    const Seen& shown = look.nextSeen.insert(key, std::move(next)).value();
    if (shown.kind == AddressKind::loopback || (deltaIn == 0 && deltaOut == 0))
        return;
    look.report.bytesIn += deltaIn;
    look.report.bytesOut += deltaOut;
    if (look.dry)
        return;
    Intake::Totals& totals = look.perApp[shown.appKey];
    totals.bytesIn += deltaIn;
    totals.bytesOut += deltaOut;
    look.store.recordConnection(shown.appKey, flow.proto, flow.remote, flow.local.port, shown.host, flow.iface,
                                look.now, deltaIn, deltaOut);
}

const NetMonitor::Seen* NetMonitor::countedSeen(const QString& key) const
{
    const QHash<QString, Seen>& counted = seenCounts_ ? seen_ : counted_;
    const auto found = counted.constFind(key);
    return found == counted.constEnd() ? nullptr : &*found;
}

const NetMonitor::Counters* NetMonitor::countersOf(const QString& key) const
{
    const Seen* counted = countedSeen(key);
    return counted ? &counted->counters : nullptr;
}

const QString* NetMonitor::formerKey(Intake& look, quint64 socket) const
{
    if (!look.formerKeys) {
        QHash<quint64, QString>& keys = look.formerKeys.emplace();
        const QHash<QString, Seen>& counted = seenCounts_ ? seen_ : counted_;
        for (auto it = counted.cbegin(); it != counted.cend(); ++it) {
            if (it->counters.socket != 0)
                keys.insert(it->counters.socket, it.key());
        }
    }
    const auto former = look.formerKeys->constFind(socket);
    return former == look.formerKeys->constEnd() ? nullptr : &*former;
}

const NetMonitor::Counters* NetMonitor::countedBefore(Intake& look, const QString& key, quint64 socket) const
{
    if (const Counters* counters = countersOf(key))
        return counters;
    if (socket == 0)
        return nullptr;
    const QString* former = formerKey(look, socket);
    return former ? countersOf(*former) : nullptr;
}

std::pair<qint64, qint64> NetMonitor::countBytes(const Intake& look, const FlowSample& flow,
                                                 const Counters* before) const
{
    if (!look.countsBytes)
        return {0, 0};
    const auto delta = [&](qint64 total, qint64 Counters::*field) -> qint64 {
        if (!before)
            return baselineTaken_ ? total : 0;
        return std::max<qint64>(total - before->*field, 0);
    };
    return {delta(flow.bytesIn, &Counters::bytesIn), delta(flow.bytesOut, &Counters::bytesOut)};
}

NetMonitor::Destination NetMonitor::destinationOf(const Intake& look, const FlowSample& flow, const AppIdentity& app,
                                                  const Seen* previous) const
{
    // What depends only on the flow's address, its host name and the rules
    // is carried over from the flow's last look: a name once found stays,
    // and the rule is decided again only for a new name or changed rules.
    const QString& address = flow.remote.address;
    Destination to;
    if (previous) {
        to.kind = previous->kind;
    } else {
        const auto ip = IPAddress::parse(address);
        to.kind = ip ? ip->kind() : AddressKind::publicNet;
    }
    to.host = previous ? previous->host : QString();
    if (to.host.isEmpty()) {
        to.host = look.names.cached(address).value_or(QString());
        if (to.host.isEmpty()) {
            if (look.askNames)
                look.names.request(address);
            to.host = look.store.cachedHost(address).value_or(QString());
        }
    }
    if (previous && previous->rulesVersion == rulesVersion_ && previous->host == to.host) {
        to.rule = previous->rule;
    } else {
        to.rule = look.rules.decide({app.key, address,
                                     to.host.isEmpty() ? std::nullopt : std::optional<QString>(to.host),
                                     flow.remote.port, flow.proto});
    }
    return to;
}

void NetMonitor::recordFlow(Intake& look, const LiveConnection& row, qint64 deltaIn, qint64 deltaOut, bool seenBefore)
{
    const FlowSample& flow = row.flow;
    look.report.counted += 1;
    look.report.bytesIn += deltaIn;
    look.report.bytesOut += deltaOut;
    if (look.dry)
        return;
    look.report.alerts += engine_.observe(row.app, flow, row.kind, row.host, row.rule, look.store, look.now,
                                          look.learning);
    Intake::Totals& totals = look.perApp[row.app.key];
    totals.bytesIn += deltaIn;
    totals.bytesOut += deltaOut;
    if (!seenBefore || deltaIn > 0 || deltaOut > 0)
        look.store.recordConnection(row.app.key, flow.proto, flow.remote, flow.local.port, row.host, flow.iface,
                                    look.now, deltaIn, deltaOut);
}

void NetMonitor::writeTotals(Intake& look)
{
    for (auto it = look.perApp.cbegin(); it != look.perApp.cend(); ++it)
        look.store.touchApp(it.key(), look.now, it->bytesIn, it->bytesOut);
    look.store.addTraffic(look.now, look.report.bytesIn, look.report.bytesOut);
}

void NetMonitor::takeBaseline(Intake& look)
{
    const qint64 apps = look.store.appCount();
    look.store.setMeta(QStringLiteral("baseline"), CanonicalText::shortestDecimal(look.now));
    look.store.addAlert({.id = 0,
                         .time = look.now,
                         .kind = AlertKind::info,
                         .appKey = QString(),
                         .appName = VellInfo::appName,
                         .title = QStringLiteral("Portmoor is watching"),
                         .detail = watchingDetail(apps),
                         .remote = QString(),
                         .status = AlertStatus::dismissed});
    look.report.learned = apps;
}

void NetMonitor::reportFailure(const QString& failure, IngestReport& report)
{
    lastProblem_ = QStringLiteral("Could not save history: ") + failure;
    Q_EMIT lastProblemChanged();
    // Their rows were rolled back, and SQLite hands the same ids out
    // again: an answer to one of these must not find another alert.
    for (auto& alert : report.alerts)
        alert.id = 0;
}

void NetMonitor::keepCounters(Intake& look, bool failed)
{
    // A look that was not saved leaves the counters of the last one that
    // was: the next look counts what the open flows moved since then.
    if (failed) {
        if (look.countsBytes)
            keepUnsaved(look);
        return;
    }
    if (look.countsBytes) {
        carryLeftOut(look);
        seen_ = std::move(look.nextSeen);
        seenCounts_ = true;
        counted_.clear();
        owedClosed_.clear();
        metUnsaved_.clear();
        baselineTaken_ = true;
        countedAt_ = look.now;
    } else if (look.listsFlows) {
        // The counters move aside, for the next look that counts bytes.
        if (seenCounts_) {
            counted_ = std::move(seen_);
            seenCounts_ = false;
        }
        seen_ = std::move(look.nextSeen);
    }
}

void NetMonitor::keepUnsaved(const Intake& look)
{
    const QHash<QString, Seen>& counted = seenCounts_ ? seen_ : counted_;
    QSet<QString> met;
    for (const FlowSample& flow : std::span(look.snapshot.flows.constData(), size_t(look.taken))) {
        if (!flow.isConnected() || flow.isListening())
            continue;
        QString key = flow.key();
        if (metUnsaved_.contains(key) || !counted.contains(key))
            met.insert(std::move(key));
    }
    // Oldest first; a connection handed on again keeps only its later counters.
    QSet<QString> handed;
    for (const FlowSample& flow : look.snapshot.closed)
        handed.insert(flow.key());
    QList<FlowSample> owed;
    for (const FlowSample& flow : std::as_const(owedClosed_)) {
        if (!handed.contains(flow.key()))
            owed.append(flow);
    }
    owed.append(look.snapshot.closed);
    for (const FlowSample& flow : std::as_const(owed)) {
        if (QString key = flow.key(); metUnsaved_.contains(key))
            met.insert(std::move(key));
    }
    if (owed.size() > maxOwed)
        owed.remove(0, owed.size() - maxOwed);
    owedClosed_ = std::move(owed);
    metUnsaved_ = std::move(met);
}

void NetMonitor::carryLeftOut(Intake& look)
{
    // A flow left out is still open: when it comes back or closes, only what
    // it moved since it was last counted is counted. One that is neither
    // listed, left out nor closed is gone, and so is what was kept of it.
    const auto carry = [&](const QString* key) {
        if (!key || look.nextSeen.contains(*key))
            return;
        if (const Seen* counted = countedSeen(*key))
            look.nextSeen.insert(*key, *counted);
    };
    for (const FlowSample& flow :
         std::span(look.snapshot.flows.constData() + look.taken, size_t(look.snapshot.flows.size() - look.taken))) {
        if (flow.socket != 0) {
            carry(formerKey(look, flow.socket));
        } else if (flow.isConnected() && !flow.isListening()) {
            const QString key = flow.key();
            carry(&key);
        }
    }
    for (const quint64 socket : look.snapshot.leftOutSockets)
        carry(formerKey(look, socket));
}

void NetMonitor::publish(Intake& look)
{
    publishLive(std::move(look.live));
    publishListening(std::move(look.listening));
    publishRates(look);

    if (const qint64 open = look.store.openAlertCount(); open != openAlerts_)
        setOpenAlerts(open);
    if (!look.report.alerts.isEmpty() || look.report.learned >= 1)
        look.store.changed();
    engine_.deliver(look.report.alerts);
    if (ownerLookup)
        ownerLookup(live_);
}

void NetMonitor::publishLive(QList<LiveConnection> live)
{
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
}

void NetMonitor::publishListening(QList<ListeningSocket> listening)
{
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
}

void NetMonitor::publishRates(const Intake& look)
{
    rateIn_ = double(look.report.bytesIn) / look.elapsed;
    Q_EMIT rateInChanged();
    rateOut_ = double(look.report.bytesOut) / look.elapsed;
    Q_EMIT rateOutChanged();

    QList<RatePoint> graph = std::move(graph_);
    graph.append({look.now, rateIn_, rateOut_});
    if (graph.size() > graphLength)
        graph.remove(0, graph.size() - graphLength);
    setGraph(std::move(graph));
    setLastUpdate(look.now);
}
