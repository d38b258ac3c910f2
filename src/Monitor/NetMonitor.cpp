#include "Monitor/NetMonitor.h"

#include "Base/SnapshotMode.h"
#include "Base/VellPrefs.h"
#include "Capture/AppResolver.h"
#include "Capture/ConnectionSource.h"
#include "Capture/ReverseDNS.h"
#include "Platform/Memory.h"
#include "Store/VellStore.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>

namespace {

NetMonitor* sharedMonitor = nullptr;

// Names answered and not yet written to the store. A machine that keeps
// reaching new destinations gets hundreds of answers a look: they go to the
// store together, a second after the first of them or before the next
// look's writes, whichever comes first. One write takes the oldest, up to
// NetMonitor::namesWriteRows rows, so that none holds the window's thread
// for more than a few milliseconds; the rest follow soon after. A write that
// fails (another program's lock, a full disk) writes none and leaves them
// all, and while writes keep failing each try waits twice as long as the
// last, up to a minute: a store that fails for hours costs a short try a
// minute, and names wait at most a minute once it takes writes again. A wake
// keeps them, for they are facts about addresses, not about a session.
//
// Each address is kept once, where its first unsaved answer put it, with the
// newest name answered for it.
QList<QString> unsavedAddresses;
QHash<QString, QString> unsavedNames;
constexpr std::chrono::milliseconds namesDelay{1000};
constexpr std::chrono::milliseconds maxNamesDelay{60000};
// Between two writes that succeed: the thread stays mostly free while a
// long queue goes in.
constexpr std::chrono::milliseconds namesGap{10};
std::chrono::milliseconds namesRetry = namesDelay; // the wait after the last try
// Saves failing for hours while the machine meets ever new addresses: the
// oldest go first past this many, as many as the resolver keeps.
constexpr qsizetype maxUnsavedNames = ReverseDNS::maxNames;

void writeNames();

// The next try. Made on first use; one shot, started again for each try.
QTimer& namesTimer()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setObjectName(QStringLiteral("pm.names"));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, writeNames);
    }
    return *timer;
}

// One try: the oldest names in one transaction.
void writeNames()
{
    const auto store = VellStore::shared();
    // Without a store they wait for the next look, which needs one too.
    if (unsavedAddresses.isEmpty() || !store)
        return;
    // A name takes a row at least.
    QList<std::pair<QString, QString>> names;
    for (const QString& address : unsavedAddresses.first(std::min(unsavedAddresses.size(), NetMonitor::namesWriteRows)))
        names.append({address, unsavedNames.value(address)});
    std::optional<qsizetype> written;
    {
        const SQLiteDB::ShortLockWait quick(store->db(), NetMonitor::lockWait);
        written = store->setHostNames(names, NetMonitor::namesWriteRows);
    }
    if (!written) {
        namesRetry = std::min(2 * namesRetry, maxNamesDelay);
        namesTimer().start(namesRetry);
        return;
    }
    for (const auto& name : names.first(*written))
        unsavedNames.remove(name.first);
    unsavedAddresses.remove(0, *written);
    namesRetry = namesDelay;
    if (unsavedAddresses.isEmpty())
        namesTimer().stop();
    else
        namesTimer().start(namesGap);
}

// Every monitor installs the same answer handler. It never creates the
// shared monitor: a monitor that does not exist yet has no rows to fill,
// and creating one would replace the handler while it runs.
void nameResolved(const QString& address, const QString& name)
{
    const auto known = unsavedNames.find(address);
    if (known != unsavedNames.end()) {
        *known = name;
    } else {
        unsavedAddresses.append(address);
        unsavedNames.insert(address, name);
        if (unsavedAddresses.size() > maxUnsavedNames)
            unsavedNames.remove(unsavedAddresses.takeFirst());
    }
    QTimer& timer = namesTimer();
    if (!timer.isActive())
        timer.start(namesRetry);
    if (sharedMonitor)
        sharedMonitor->applyName(address, name);
}

} // namespace

void NetMonitor::saveNames()
{
    // While writes keep failing the next try waits out its delay: a try
    // before every look would undo the back-off. A look needs no name
    // written first: it names its own rows from the resolver's answers, and
    // the names written later fill the rows it left without one.
    if (namesRetry > namesDelay && namesTimer().isActive())
        return;
    writeNames();
}

NetMonitor& NetMonitor::shared()
{
    if (!sharedMonitor)
        sharedMonitor = new NetMonitor;
    return *sharedMonitor;
}

NetMonitor::NetMonitor(QObject* parent)
    : QObject(parent), snapshotProvider([] { return ConnectionSource::snapshot(); }),
      identify([](qint32 pid, const QString& name, const QString& program) {
          return AppResolver::identify(pid, name, program);
      })
{
    lookThread_.setMaxThreadCount(1);
    lookThread_.setObjectName(QStringLiteral("pm.look"));
    ReverseDNS::shared().setOnResolved(nameResolved);
}

NetMonitor::~NetMonitor()
{
    lookThread_.waitForDone();
    if (sharedMonitor == this)
        sharedMonitor = nullptr;
}

QString NetMonitor::processKey(qint32 pid, const QString& name)
{
    return QString::number(pid) + u'|' + name;
}

void NetMonitor::start()
{
    if (timer_)
        return;
    setRunning(true);
    poll();
    timer_ = new QTimer(this);
    timer_->setInterval(int(std::lround(VellPrefs::pollSeconds() * 1000)));
    connect(timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_->start();
}

void NetMonitor::stop()
{
    delete std::exchange(timer_, nullptr);
    setRunning(false);
}

void NetMonitor::restart()
{
    // The Settings screen calls this on every interval change; a monitor the
    // user stopped must stay stopped.
    if (!timer_)
        return;
    stop();
    start();
}

std::optional<int> NetMonitor::pollInterval() const
{
    if (!timer_)
        return std::nullopt;
    return timer_->interval();
}

void NetMonitor::poll(Completion completion)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (busy_)
        return;
    busy_ = true;
    lookThread_.start([this, provider = snapshotProvider, identifyApp = identify, completion = std::move(completion)] {
        NetSnapshot snapshot = provider();
        Identities identities = identifyProcesses(snapshot, identifyApp);
        // Delivered only while the monitor exists: its destructor waits for
        // this task, and a destroyed receiver's queued calls are dropped.
        QMetaObject::invokeMethod(
            this,
            [this, snapshot = std::move(snapshot), identities = std::move(identities), completion]() mutable {
                finishLook(std::move(snapshot), std::move(identities), completion);
            },
            Qt::QueuedConnection);
    });
}

bool NetMonitor::finishLookInFlight(std::chrono::milliseconds bound)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!busy_)
        return true;
    if (!lookThread_.waitForDone(int(std::clamp<qint64>(bound.count(), 0, INT_MAX))))
        return false;
    // The calls queued to the monitor, the look's hand-back among them.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return !busy_;
}

NetMonitor::Identities NetMonitor::identifyProcesses(const NetSnapshot& snapshot, const Identify& identifyApp)
{
    Identities identities;
    const FlowSample* owner = nullptr; // the flows of one process come one after another
    const auto name = [&](const FlowSample& flow) {
        if (owner && flow.pid == owner->pid && flow.process == owner->process)
            return;
        owner = &flow;
        const QString key = processKey(flow.pid, flow.process);
        if (!identities.contains(key))
            identities.insert(key, identifyApp(flow.pid, flow.process, flow.program));
    };
    for (const auto& flow : std::span(snapshot.flows.constData(), size_t(std::min(snapshot.flows.size(), maxFlows))))
        name(flow);
    // A connection that closed while the look read it is counted under the
    // owner the look found, like the look's open ones.
    for (const auto& flow : snapshot.closed) {
        if (flow.firstLook)
            name(flow);
    }
    return identities;
}

void NetMonitor::finishLook(NetSnapshot snapshot, Identities identities, const Completion& completion)
{
    busy_ = false;
    // The memory of a large look goes in steps: its text and snapshot now,
    // its live list with the next look, and the name lookups it started
    // over the following seconds. The looks after it hand back what has
    // come free by then.
    if (snapshot.flows.size() > largeLook)
        trimmingLooks_ = 4;
    if (const auto store = VellStore::shared()) {
        const IngestReport report = ingest(snapshot, identities, *store);
        if (completion)
            completion(report);
    }
    if (trimmingLooks_ > 0) {
        --trimmingLooks_;
        snapshot = NetSnapshot();
        identities = Identities();
        Memory::giveBackFreePages();
    }
}

void NetMonitor::resetSession()
{
    seen_.clear();
    seenCounts_ = false;
    counted_.clear();
    owedClosed_.clear();
    metUnsaved_.clear();
    baselineTaken_ = false;
    countedAt_.reset();
    setLastUpdate(std::nullopt);
    setGraph({});
    engine_.resetSession();
}

void NetMonitor::applyName(const QString& address, const QString& name)
{
    for (auto& row : live_) {
        if (row.host.isEmpty() && row.flow.remote.address == address) {
            row.host = name;
            Q_EMIT liveChanged();
        }
    }
}

void NetMonitor::showAsRunningForPictures()
{
    if (VellRender::snapshotMode())
        setRunning(true);
}

void NetMonitor::setOpenAlerts(qint64 count)
{
    openAlerts_ = count;
    Q_EMIT openAlertsChanged();
}

void NetMonitor::setRunning(bool on)
{
    running_ = on;
    Q_EMIT runningChanged();
}

void NetMonitor::setLastUpdate(std::optional<double> time)
{
    lastUpdate_ = time;
    Q_EMIT lastUpdateChanged();
}

void NetMonitor::setGraph(QList<RatePoint> graph)
{
    graph_ = std::move(graph);
    Q_EMIT graphChanged();
}

const RuleSet& NetMonitor::rulesOf(VellStore& store)
{
    if (rulesStore_ != &store) {
        if (rulesStore_)
            disconnect(rulesStore_, nullptr, this, nullptr);
        rulesStore_ = &store;
        connect(&store, &VellStore::rulesChanged, this, [this] { rulesStale_ = true; });
        rulesStale_ = true;
    }
    if (rulesStale_) {
        rules_ = RuleSet(store.rules());
        rulesStale_ = false;
        ++rulesVersion_;
    }
    return rules_;
}
