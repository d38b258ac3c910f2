#pragma once

#include "Capture/AppIdentity.h"
#include "Capture/NetModel.h"
#include "Monitor/AlertEngine.h"
#include "Monitor/LiveState.h"
#include "Store/RuleMatcher.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QTimer;
class VellStore;

// The live monitor. A timer on the main thread asks for a look every poll
// interval; the look (running the connection tools and naming the apps) runs
// on the monitor's own background thread; the ingest turns it into live
// state, history and alerts on the main thread, in one store transaction.
// Every member is used on the main thread only.
//
// The change signals fire on every assignment, also when the value stays
// the same, except openAlerts, which a look assigns only when the count
// differs.
class NetMonitor final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<LiveConnection> live READ live NOTIFY liveChanged)
    Q_PROPERTY(QList<ListeningSocket> listening READ listening NOTIFY listeningChanged)
    Q_PROPERTY(double rateIn READ rateIn NOTIFY rateInChanged)
    Q_PROPERTY(double rateOut READ rateOut NOTIFY rateOutChanged)
    Q_PROPERTY(QList<RatePoint> graph READ graph NOTIFY graphChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(std::optional<QString> lastProblem READ lastProblem NOTIFY lastProblemChanged)
    Q_PROPERTY(std::optional<double> lastUpdate READ lastUpdate NOTIFY lastUpdateChanged)
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)
    Q_PROPERTY(qint64 openAlerts READ openAlerts WRITE setOpenAlerts NOTIFY openAlertsChanged)

public:
    // The number of points the graph keeps.
    static constexpr int graphLength = 150;
    // The most sockets one look takes in, in the tool's order; the rest are
    // left out and the look's problem says so.
    static constexpr qsizetype maxFlows = 10000;
    static QString tooManyFlows(qsizetype flows);
    // How long a look's save waits for another program's write lock on the
    // store (a database shell, a backup): the window's thread saves, so it
    // must not wait for seconds. The next look that saves writes what this
    // one could not.
    static constexpr std::chrono::milliseconds lockWait{10};

    using SnapshotProvider = std::function<NetSnapshot()>;
    // `program` is the owner's executable where the look found it, else empty.
    using Identify = std::function<AppIdentity(qint32 pid, const QString& name, const QString& program)>;
    using Completion = std::function<void(const IngestReport&)>;
    // Process key ("pid|name") to the app of that process.
    using Identities = QHash<QString, AppIdentity>;

    // The application's monitor, made on first use; it lives as long as the process.
    static NetMonitor& shared();

    // Also makes every reverse-DNS answer fill the shared monitor's live
    // rows and the open store's host names.
    explicit NetMonitor(QObject* parent = nullptr);
    // Waits for a look in flight; its result is dropped.
    ~NetMonitor() override;

    // Takes one look. Called on the look thread, so both must be safe to
    // call off the main thread; a replacement applies from the next look.
    SnapshotProvider snapshotProvider;
    Identify identify;
    // The last step of every look: may start one owner lookup for the live
    // list. Nothing by default; the application model sets it.
    std::function<void(const QList<LiveConnection>&)> ownerLookup;

    AlertEngine& engine() { return engine_; }

    // Starts polling unless already polling; the first look starts at once.
    void start();
    void stop();
    // Applies a new poll interval to a running monitor; a stopped one stays stopped.
    void restart();
    // Takes one look now unless one is in flight (then returns at once and
    // never calls the completion). With no store open the look is dropped.
    void poll(Completion completion = {});
    // Waits at most `bound` for the look in flight, then takes it in at once,
    // as its hand-back would: for the end of the program, once the event loop
    // that delivers the hand-back has ended. True when none is in flight.
    bool finishLookInFlight(std::chrono::milliseconds bound);
    // Turns one look into live state, history and alerts. Never throws: a
    // failed store transaction shows in lastProblem and the look is still
    // published.
    IngestReport ingest(const NetSnapshot& snapshot, const Identities& identities, VellStore& store);
    // Forgets the session: byte counters, first-look state, the graph and
    // the alert engine's session memory.
    void resetSession();
    // Fills in the host name of the live rows to `address` that have none.
    void applyName(const QString& address, const QString& name);
    // Writes the oldest reverse-DNS answers not yet in the shared store
    // (they are written together, soon after they come, and before a look's
    // writes), unless writes have been failing and the next try is not yet
    // due. Those a write could not save are kept and written again later.
    static void saveNames();
    // The most rows one write of names writes, each name's own and the
    // history rows it names: a few milliseconds of the window's thread at
    // worst, failing or not (bench_monitor, BM_NameTries).
    static constexpr qsizetype namesWriteRows = 250;
    // Shows the monitor as running while the screens are drawn as pictures.
    void showAsRunningForPictures();

    static QString processKey(qint32 pid, const QString& name);
    // The app of every process that owns one of the flows a look takes in,
    // each process named once. Runs on the look thread.
    static Identities identifyProcesses(const NetSnapshot& snapshot, const Identify& identify);

    const QList<LiveConnection>& live() const { return live_; }
    const QList<ListeningSocket>& listening() const { return listening_; }
    double rateIn() const { return rateIn_; }
    double rateOut() const { return rateOut_; }
    const QList<RatePoint>& graph() const { return graph_; }
    bool running() const { return running_; }
    const std::optional<QString>& lastProblem() const { return lastProblem_; }
    std::optional<double> lastUpdate() const { return lastUpdate_; }
    const QString& source() const { return source_; }
    qint64 openAlerts() const { return openAlerts_; }
    void setOpenAlerts(qint64 count);

    // Whether a look is in flight.
    bool busy() const { return busy_; }
    // The poll timer's interval in milliseconds; none while stopped.
    std::optional<int> pollInterval() const;

Q_SIGNALS:
    void liveChanged();
    void listeningChanged();
    void rateInChanged();
    void rateOutChanged();
    void graphChanged();
    void runningChanged();
    void lastProblemChanged();
    void lastUpdateChanged();
    void sourceChanged();
    void openAlertsChanged();

private:
    // A flow's byte totals in a look that counted bytes, and the socket
    // they were read from (0 when the source names none).
    struct Counters {
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
        quint64 socket = 0;
    };
    // A flow of the last look that listed flows, carried to its next look.
    struct Seen {
        double firstSeen = 0;
        AddressKind kind = AddressKind::publicNet;
        QString host;
        std::optional<Rule> rule;
        quint64 rulesVersion = 0; // the rules the decision was made with
        Counters counters;        // the counters when that look counted bytes
        QString appKey;           // whose bytes they are, also after the process ended
    };

    // A look with more sockets than this, and the few looks after it, hand
    // the memory that came free back to the system.
    static constexpr qsizetype largeLook = 5000;
    int trimmingLooks_ = 0;

    void finishLook(NetSnapshot snapshot, Identities identities, const Completion& completion);

    // The steps of the ingest, in the order a look takes them.
    struct Intake;
    struct Destination;
    // Publishes the look's source and the first problem worth showing.
    void takeProblems(const Intake& look);
    // Classifies the flows and writes the history in one transaction; the
    // reason when it failed and was rolled back.
    std::optional<QString> writeLook(Intake& look);
    // Listening sockets aside, every connected flow taken in once.
    void classifyFlows(Intake& look);
    // A connection of this look; `open` unless it closed while the look
    // read it, which is counted but not live.
    void takeConnection(Intake& look, const FlowSample& flow, AppIdentity app, bool open = true);
    // A connection no process holds any more: what it moved since the last
    // look that counted bytes is counted for the flow that look counted it
    // in; it is not live.
    void takeClosed(Intake& look, const FlowSample& flow);
    // The app of the process that owns `flow`, as the look named it.
    AppIdentity ownerOf(const Intake& look, const FlowSample& flow);
    // The counters a flow had in the last look that counted bytes: under its
    // key or, when its owner changed since (a new process id or name makes a
    // new key), under the key its socket had then.
    const Counters* countedBefore(Intake& look, const QString& key, quint64 socket) const;
    const Counters* countersOf(const QString& key) const;
    // The flow as the last look that counted bytes carried it on.
    const Seen* countedSeen(const QString& key) const;
    // The key `socket` was counted under in the last look that counted bytes.
    const QString* formerKey(Intake& look, quint64 socket) const;
    // The bytes in and out that moved since `before` was taken.
    std::pair<qint64, qint64> countBytes(const Intake& look, const FlowSample& flow, const Counters* before) const;
    Destination destinationOf(const Intake& look, const FlowSample& flow, const AppIdentity& app,
                              const Seen* previous) const;
    // Counts a flow that is not loopback, raises its alerts and writes its history.
    void recordFlow(Intake& look, const LiveConnection& row, qint64 deltaIn, qint64 deltaOut, bool seenBefore);
    void writeTotals(Intake& look);
    // The first look on a new database: the apps already here are learned.
    void takeBaseline(Intake& look);
    void reportFailure(const QString& failure, IngestReport& report);
    // Carries the flows and their counters to the next look.
    void keepCounters(Intake& look, bool failed);
    // What a look that counted bytes took in and could not save, kept for
    // the next look that saves.
    void keepUnsaved(const Intake& look);
    // Carries the flows a cap left out of a look that counts bytes, with the
    // counters they last had.
    void carryLeftOut(Intake& look);
    void publish(Intake& look);
    void publishLive(QList<LiveConnection> live);
    void publishListening(QList<ListeningSocket> listening);
    void publishRates(const Intake& look);
    const RuleSet& rulesOf(VellStore& store);
    void setRunning(bool on);
    void setLastUpdate(std::optional<double> time);
    void setGraph(QList<RatePoint> graph);

    QList<LiveConnection> live_;
    QList<ListeningSocket> listening_;
    double rateIn_ = 0;
    double rateOut_ = 0;
    QList<RatePoint> graph_;
    bool running_ = false;
    std::optional<QString> lastProblem_;
    std::optional<double> lastUpdate_;
    QString source_ = QStringLiteral("nettop");
    qint64 openAlerts_ = 0;

    AlertEngine engine_;
    QHash<QString, Seen> seen_;
    // Whether seen_ comes from a look that counted bytes; if not, the flows
    // of the last one that did are kept in counted_.
    bool seenCounts_ = false;
    QHash<QString, Seen> counted_;
    // What looks that were not saved leave to the next look that saves: the
    // closed connections they were handed, which no later look hands on
    // again, and the flows they met that no saved look counted, which count
    // their whole life should they close before one does. The oldest owed
    // go first past maxOwed (saves failing for hours: a full disk).
    static constexpr qsizetype maxOwed = 50000;
    QList<FlowSample> owedClosed_;
    QSet<QString> metUnsaved_;
    bool baselineTaken_ = false;      // a look of this session counted bytes
    std::optional<double> countedAt_; // the time of the look whose counters are kept
    QTimer* timer_ = nullptr;
    bool busy_ = false;

    // The store's rules, compiled; rebuilt when that store's rules change.
    QPointer<VellStore> rulesStore_;
    RuleSet rules_;
    bool rulesStale_ = true;
    quint64 rulesVersion_ = 0; // grows with every rebuild of rules_

    QThreadPool lookThread_; // one thread: at most one look is in flight
};
