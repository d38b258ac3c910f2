#pragma once

#include "Capture/AppIdentity.h"
#include "Capture/NetModel.h"
#include "Capture/OwnerLookup.h"
#include "Store/HistoryJournal.h"
#include "Store/Rule.h"
#include "Store/SQLiteDB.h"
#include "Store/StoreRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>

class Checkpointer;
class RecentBusiest;

// The one persistent store: apps, connection history per local day, traffic
// per minute, rules, alerts, host names and address owners in one SQLite
// file with write-ahead logging. Used from the main thread only; long
// history reads can run on a StoreReader's thread instead.
//
// Reads never fail: a database error answers an empty list, 0 or none.
// Writes throw VellError::database with SQLite's text; edits refused by
// validation throw VellError::invalid with the message the user reads.
// Every value reaches SQL as a bound argument.
class VellStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QList<Rule> rules READ rules NOTIFY rulesChanged)

public:
    // Opens the database file (creating it and its folder when missing),
    // switches on write-ahead logging, makes the schema ready and loads the
    // rules. Throws VellError; no store exists then and the file is left as
    // SQLite found it.
    explicit VellStore(const QString& path);
    ~VellStore() override;

    // The process-wide store; none when no database could be opened.
    static std::shared_ptr<VellStore> shared();
    static void setShared(std::shared_ptr<VellStore> store);

    // The local day key "yyyy-MM-dd" (Gregorian, ASCII digits) in the time
    // zone the process had when the first key was made.
    static QString day(double time);
    // The start of the time's local day in that zone: the earliest first
    // seen of a history row of its day.
    static double dayStart(double time);

    SQLiteDB& db() const { return *db_; }
    // The database file given at construction.
    const QString& url() const { return url_; }
    // Raised by 1 by every change the screens should reload for.
    qint64 revision() const { return revision_; }
    // Every rule of the database in ascending id order, as of the latest
    // loadRules (which runs at open and after every rule change).
    const QList<Rule>& rules() const { return rules_; }

    std::optional<QString> meta(const QString& key) const;
    void setMeta(const QString& key, const QString& value);
    // Rereads the rules; on an error they stay as they were.
    void loadRules();
    // Raises the revision; the monitor calls it after a look that raised
    // alerts or learned apps.
    void changed();

    // Writes made by the monitor. None of them raises the revision, except
    // saveOwner; the caller decides the transaction.
    std::optional<AppRecord> app(const QString& key) const;
    // Does nothing when the app exists already.
    void insertApp(const AppIdentity& app, AppStatus status, double at);
    void touchApp(const QString& key, double at, qint64 bytesIn, qint64 bytesOut);
    // Adds one look to the history row of (day, app, protocol, address, port).
    void recordConnection(const QString& app, NetProto proto, const Endpoint& remote, std::optional<qint64> localPort,
                          const QString& host, const QString& iface, double at, qint64 bytesIn, qint64 bytesOut);
    // Adds to the minute's row; writes nothing when both counts are below 1.
    void addTraffic(double at, qint64 bytesIn, qint64 bytesOut);
    // Stores the alert under a new id (its own id is ignored) and answers it.
    qint64 addAlert(const VellAlert& alert);
    // Whether an alert of any status exists for the kind and app, for the
    // destination when given and at or after `since` when given.
    bool alertExists(AlertKind kind, const QString& appKey, const std::optional<QString>& remote,
                     std::optional<double> since) const;
    // Remembers the name and fills the empty host of the address's history
    // rows of every day. Errors are dropped.
    void setHostName(const QString& ip, const QString& name);
    // The same for the names in order, in one transaction that writes at
    // most `rows` rows (a name's own and its history rows): an address with
    // more history rows is named over several calls. How many names were
    // written whole, from the first; none when the transaction could not
    // begin or a statement failed, which rolls all of it back.
    std::optional<qsizetype> setHostNames(const QList<std::pair<QString, QString>>& names,
                                          qsizetype rows = std::numeric_limits<qsizetype>::max());
    // The remembered name (also handed to the reverse-DNS cache); none when
    // unknown or empty.
    std::optional<QString> cachedHost(const QString& ip) const;
    // Keeps the registry's answer, replacing the one for the same range.
    // Errors are dropped; the revision is raised either way.
    void saveOwner(const OwnerInfo& info);

    // Every write of insertApp and touchApp gets the next of a number that
    // only grows. A view that keeps the apps table reads again only the apps
    // written after the number it last saw; a change that raises the
    // revision (a decision, a status) it reads whole.
    quint64 appWrites() const { return appWrites_; }
    // The apps written after `writes`: their keys, in no order, and the
    // rows of those that exist (a write rolled back may have left none).
    struct AppsWritten {
        QStringList keys;
        QList<AppRecord> apps;
    };
    AppsWritten appsWrittenSince(quint64 writes) const;

    // Queries behind the screens, the exports and the menu bar. They, the
    // writes and the retention read every stored time by one rule (see
    // StoredTimes): one that is no real time is long past, before all others;
    // in a period, one later than now counts as now.
    // Newest last seen first; apps seen at the same time by key.
    QList<AppRecord> apps() const;
    // The keys and names (nothing else is read) of the first `limit` of
    // apps(), then of the app with the key `also` when it is known and not
    // among them: what an app picker shows, without reading every app.
    QList<AppRecord> recentAppNames(qint64 limit, const QString& also = {}) const;
    qint64 appCount() const;
    // History rows, newest first. Every space-separated search term must be
    // found literally (case-blind for ASCII) in the app's name or key, the
    // host or the address, or equal the port or the protocol.
    QList<ConnRecord> connections(const QString& search = {}, std::optional<double> from = {},
                                  std::optional<double> to = {}, const std::optional<QString>& appKey = {},
                                  qint64 limit = 2000) const;
    qint64 connectionCount() const;
    // The newest `limit` history rows last seen at or after `from`, counted
    // with the distinct apps among them (the rows `connections` would give
    // with no search and no app, without reading them).
    struct RecentCount {
        qint64 rows = 0;
        qint64 apps = 0;
    };
    RecentCount recentCount(double from, qint64 limit) const;
    // Newest first (equal times: larger id first).
    QList<VellAlert> alerts(qint64 limit = 500, bool onlyOpen = false) const;
    qint64 openAlertCount() const;
    // Traffic summed per bucket of whole multiples of `bucketMinutes` minutes
    // since 1970 (UTC); only buckets that hold data.
    QList<TrafficPoint> traffic(double from, double to, qint64 bucketMinutes = 1) const;
    // The start of the earliest traffic minute at or before `to`: the first
    // point of traffic() from any time on, without reading the table.
    std::optional<double> firstTrafficMinute(double to) const;
    // The apps with the most bytes in history rows overlapping the period.
    QList<BusyApp> topApps(double from, double to, qint64 limit = 8) const;
    // topApps(to − seconds, to, limit), kept current by this store's own
    // history writes: after the first ask, an ask reads only the rows that
    // left or entered the period since the last one, never the period whole
    // (see RecentBusiest). For a period asked again and again, like the last
    // hour after every look.
    QList<BusyApp> recentTopApps(double seconds, double to, qint64 limit = 8) const;
    // Follows this store's history writes from now on (see HistoryJournal):
    // while the answer lives, every write transaction that touches history
    // also stores its number, and the follower gets what it wrote.
    std::shared_ptr<HistoryJournal::Follower> followHistory() { return journal_.follow(); }
    QList<KnownHost> knownHostNames(qint64 limit = 5000) const;
    // The most recently fetched of the 2000 newest owner ranges that covers
    // the address.
    std::optional<OwnerInfo> owner(const QString& address) const;
    // SHA-256 (lower-case hex) of the apps, history, traffic, rules and
    // alerts; the same rows written in the same order give the same digest.
    QString digest() const;

    // Edits made for the user; each raises the revision, and those that can
    // change rules reload them.

    // Validates the rule (tidying it in place) and stores it: a new row for
    // id 0 (the rule then takes the new id), else the row of its id, whose
    // creation time stays.
    void save(Rule& rule);
    void deleteRule(qint64 id);
    // Allows the alert's app (adding an app-wide allow rule unless it has
    // one) or marks it suspicious; the app's open new-app alerts and the
    // alert itself take the decision. One transaction.
    void decide(const VellAlert& alert, bool allow);
    // Adds every rule of a rules file under new ids, all or none; answers how
    // many were added.
    qint64 importRules(const QByteArray& data);
    void setAppStatus(const QString& key, AppStatus status);
    void setAlertStatus(qint64 id, AlertStatus status);
    // Removes the history rows last seen before `before` and the traffic
    // minutes before its minute, in one transaction.
    void clearHistory(double before);
    // Removes every history row and traffic minute, whatever their times, in
    // one transaction.
    void clearAllHistory();
    struct Pruned {
        qint64 connections = 0;
        qint64 minutes = 0;
        friend bool operator==(const Pruned&, const Pruned&) = default;
    };
    // Retention: keeps `keepDays` days of 86400 s before `now` (below 1 keeps
    // everything). Raises the revision only when something was removed.
    Pruned prune(int keepDays, double now);
    // The same, started by the user.
    Pruned clearOldHistoryNow(int keepDays, double now) { return prune(keepDays, now); }

Q_SIGNALS:
    void revisionChanged(qint64 revision);
    void rulesChanged();

private:
    void migrate();
    qint64 insertRule(const Rule& rule);
    // Tells the followers of history what the running transaction wrote,
    // storing the transaction's number with it the first time.
    void journal(HistoryJournal::Entry entry);

    // Declared before the database: the database's commit and rollback
    // hooks tell them, up to the connection's close.
    std::unique_ptr<RecentBusiest> recent_;
    HistoryJournal journal_;
    std::unique_ptr<SQLiteDB> db_;
    // Declared after the connection it hooks, so that it goes first.
    std::unique_ptr<Checkpointer> checkpointer_;
    QString url_;
    qint64 revision_ = 0;
    QList<Rule> rules_;
    // Addresses the hosts table had no name for: most destinations never
    // get one, and every look asks again for each of them. Only this
    // connection writes the table; setHostName forgets the address.
    mutable QSet<QString> unnamed_;
    // The number of the last write of each app written in this process.
    QHash<QString, quint64> appWrittenAt_;
    quint64 appWrites_ = 0;
};
