/*
 * Opens a store's SQLite file, creating missing tables and indexes, and reads rows back into
 * record values, with stored fallbacks for unknown texts. It also keeps the meta table, the loaded
 * rules and the local day keys. The constructor's order matters: SQL functions are registered,
 * RecentBusiest is built and the commit and rollback hooks are installed before migrate runs any
 * statement. The history journal is numbered from what the file already holds. The hooks keep the
 * journal and the RecentBusiest cache in step with what each transaction finally does.
 */
#include "Store/VellStore.h"

#include "Shared/TimeRange.h"
#include "Store/ByteSums.h"
#include "Store/Checkpointer.h"
#include "Store/RecentBusiest.h"
#include "Store/StoreReads.h"
#include "Store/StoreRows.h"
#include "Store/StoredTimes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <sqlite3.h>

#include <limits>

namespace {

// The tables and columns are the file format; every statement only creates
// what is missing.
const QString schema = QStringLiteral(R"sql(
CREATE TABLE IF NOT EXISTS meta(
  key TEXT PRIMARY KEY,
  value TEXT);
CREATE TABLE IF NOT EXISTS apps(
  key TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  path TEXT NOT NULL DEFAULT '',
  bundle_id TEXT,
  builtin INTEGER NOT NULL DEFAULT 0,
  first_seen REAL NOT NULL,
  last_seen REAL NOT NULL,
  status TEXT NOT NULL DEFAULT 'new',
  bytes_in INTEGER NOT NULL DEFAULT 0,
  bytes_out INTEGER NOT NULL DEFAULT 0,
  note TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS connections(
  id INTEGER PRIMARY KEY,
  day TEXT NOT NULL,
  app_key TEXT NOT NULL,
  proto TEXT NOT NULL,
  remote_ip TEXT NOT NULL,
  remote_port INTEGER NOT NULL DEFAULT -1,
  local_port INTEGER,
  host TEXT NOT NULL DEFAULT '',
  iface TEXT NOT NULL DEFAULT '',
  first_seen REAL NOT NULL,
  last_seen REAL NOT NULL,
  bytes_in INTEGER NOT NULL DEFAULT 0,
  bytes_out INTEGER NOT NULL DEFAULT 0,
  seen_count INTEGER NOT NULL DEFAULT 1,
  UNIQUE(day, app_key, proto, remote_ip, remote_port));
CREATE INDEX IF NOT EXISTS conn_last ON connections(last_seen);
CREATE INDEX IF NOT EXISTS conn_app ON connections(app_key);
CREATE TABLE IF NOT EXISTS traffic(
  minute INTEGER PRIMARY KEY,
  bytes_in INTEGER NOT NULL DEFAULT 0,
  bytes_out INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS rules(
  id INTEGER PRIMARY KEY,
  enabled INTEGER NOT NULL,
  app_key TEXT NOT NULL,
  app_name TEXT NOT NULL,
  host TEXT NOT NULL,
  port INTEGER,
  proto TEXT NOT NULL,
  action TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  created REAL NOT NULL);
CREATE TABLE IF NOT EXISTS alerts(
  id INTEGER PRIMARY KEY,
  time REAL NOT NULL,
  kind TEXT NOT NULL,
  app_key TEXT NOT NULL,
  app_name TEXT NOT NULL,
  title TEXT NOT NULL,
  detail TEXT NOT NULL,
  remote TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS alerts_time ON alerts(time);
CREATE TABLE IF NOT EXISTS hosts(
  ip TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  looked_up REAL NOT NULL);
CREATE TABLE IF NOT EXISTS owners(
  start TEXT NOT NULL,
  "end" TEXT NOT NULL,
  name TEXT NOT NULL,
  org TEXT NOT NULL,
  country TEXT NOT NULL,
  registry TEXT NOT NULL,
  fetched REAL NOT NULL,
  PRIMARY KEY(start, "end"));
)sql"
                                      // Two partial indexes beyond the format's own, for work that would otherwise
                                      // read a whole table: the open-alert count and list (every sidebar drawing
                                      // and every look), and naming an address's history rows after a reverse-DNS
                                      // answer. Each holds only the rows it serves.
                                      R"sql(
CREATE INDEX IF NOT EXISTS alerts_open ON alerts(time) WHERE status = 'open';
CREATE INDEX IF NOT EXISTS conn_unnamed ON connections(remote_ip) WHERE host = '';
)sql");

// A function-local static, so shared() and setShared() reach one pointer; shared() hands out a
// copy of the shared_ptr.
std::shared_ptr<VellStore>& sharedStore()
{
    static std::shared_ptr<VellStore> store;
    return store;
}

} // namespace

namespace StoreRows {

AppRecord app(const SQLRow& row)
{
    // Times go through StoredTimes and counts through ByteSums::storedCount, so damaged cells read
    // by the store's rules; an unknown status text reads as new_.
    return {
        .key = row.str(QStringLiteral("key")),
        .name = row.str(QStringLiteral("name")),
        .path = row.str(QStringLiteral("path")),
        .bundleID = row.string(QStringLiteral("bundle_id")),
        .builtIn = row.boolValue(QStringLiteral("builtin")),
        .firstSeen = StoredTimes::storedTime(row.value(QStringLiteral("first_seen"))),
        .lastSeen = StoredTimes::storedTime(row.value(QStringLiteral("last_seen"))),
        .status = AppStatuses::fromText(row.str(QStringLiteral("status"))).value_or(AppStatus::new_),
        .bytesIn = ByteSums::storedCount(row.value(QStringLiteral("bytes_in"))),
        .bytesOut = ByteSums::storedCount(row.value(QStringLiteral("bytes_out"))),
        .note = row.str(QStringLiteral("note")),
    };
}

ConnRecord connection(const SQLRow& row)
{
    // remote_port defaults to -1 in the schema for "no port"; every negative value reads as none,
    // so remoteText shows no port.
    std::optional<qint64> remotePort = row.intValue(QStringLiteral("remote_port"));
    if (remotePort && *remotePort < 0)
        remotePort.reset();
    return {
        .id = row.intValue(QStringLiteral("id")).value_or(0),
        .day = row.str(QStringLiteral("day")),
        .appKey = row.str(QStringLiteral("app_key")),
        .appName = row.str(QStringLiteral("app_name")),
        .proto = row.str(QStringLiteral("proto")),
        .remoteIP = row.str(QStringLiteral("remote_ip")),
        .remotePort = remotePort,
        .localPort = row.intValue(QStringLiteral("local_port")),
        .host = row.str(QStringLiteral("host")),
        .iface = row.str(QStringLiteral("iface")),
        .firstSeen = StoredTimes::storedTime(row.value(QStringLiteral("first_seen"))),
        .lastSeen = StoredTimes::storedTime(row.value(QStringLiteral("last_seen"))),
        .bytesIn = ByteSums::storedCount(row.value(QStringLiteral("bytes_in"))),
        .bytesOut = ByteSums::storedCount(row.value(QStringLiteral("bytes_out"))),
        .seenCount = ByteSums::storedCount(row.value(QStringLiteral("seen_count"))),
    };
}

VellAlert alert(const SQLRow& row)
{
    // An unknown kind text reads as info and an unknown status as open.
    return {
        .id = row.intValue(QStringLiteral("id")).value_or(0),
        .time = StoredTimes::storedTime(row.value(QStringLiteral("time"))),
        .kind = AlertKinds::fromText(row.str(QStringLiteral("kind"))).value_or(AlertKind::info),
        .appKey = row.str(QStringLiteral("app_key")),
        .appName = row.str(QStringLiteral("app_name")),
        .title = row.str(QStringLiteral("title")),
        .detail = row.str(QStringLiteral("detail")),
        .remote = row.str(QStringLiteral("remote")),
        .status = AlertStatuses::fromText(row.str(QStringLiteral("status"))).value_or(AlertStatus::open),
    };
}

Rule rule(const SQLRow& row)
{
    // An unknown action reads as alert. `created` is read with doubleValue, not by the stored-time
    // rule, and a missing one gives 0.
    return {
        .id = row.intValue(QStringLiteral("id")).value_or(0),
        .enabled = row.boolValue(QStringLiteral("enabled")),
        .appKey = row.str(QStringLiteral("app_key")),
        .appName = row.str(QStringLiteral("app_name")),
        .host = row.str(QStringLiteral("host")),
        .port = row.intValue(QStringLiteral("port")),
        .proto = row.str(QStringLiteral("proto")),
        .action = RuleActions::fromText(row.str(QStringLiteral("action"))).value_or(RuleAction::alert),
        .note = row.str(QStringLiteral("note")),
        .created = row.doubleValue(QStringLiteral("created")).value_or(0),
    };
}

} // namespace StoreRows

VellStore::VellStore(const QString& path) : url_(path)
{
    // A folder that cannot be made shows up as SQLite's open error below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Opening can throw, and so can the calls below; the store is then never made.
    db_ = std::make_unique<SQLiteDB>(path);
    ByteSums::addSQLFunctions(db_->handle());
    StoredTimes::addSQLFunctions(db_->handle());
    recent_ = std::make_unique<RecentBusiest>(*db_);
    // What rolls back may have been reported to them already.
    sqlite3_rollback_hook(
        db_->handle(),
        [](void* store) {
            // SQLite invokes this hook itself, with the store as the registered user data, so the
            // store must outlive its connection's hooks.
            auto* self = static_cast<VellStore*>(store);
            self->recent_->forget();
            self->journal_.rolledBack();
        },
        this);
    sqlite3_commit_hook(
        db_->handle(),
        [](void* store) {
            // Returning 0 lets the commit go through; a nonzero answer would turn it into a
            // rollback.
            static_cast<VellStore*>(store)->journal_.committed();
            return 0;
        },
        this);
    // Must come before the journal_mode check below, since migrate is what asks for WAL.
    migrate();
    // A file SQLite could not switch to the log (one in memory) has none to copy.
    if (db_->query(QStringLiteral("PRAGMA journal_mode")).front().str(QStringLiteral("journal_mode")) ==
        QStringLiteral("wal"))
        checkpointer_ = std::make_unique<Checkpointer>(db_->handle(), path);
    // Read as the History screen's readers read it, so that they follow the
    // same numbers.
    journal_.startAfter(StoreReads(*db_).historySeq());
    loadRules();
}

VellStore::~VellStore() = default;

std::shared_ptr<VellStore> VellStore::shared()
{
    return sharedStore();
}

void VellStore::setShared(std::shared_ptr<VellStore> store)
{
    sharedStore() = std::move(store);
}

namespace {

// The zone of every day key, fixed at first use.
const QTimeZone& dayZone()
{
    // Captured once, on the first call; a later change of the system zone does not move existing
    // or new day keys.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

} // namespace

double VellStore::dayStart(double time)
{
    // A look's history writes all ask for the same time, as day() does.
    thread_local double lastTime = std::numeric_limits<double>::quiet_NaN();
    thread_local double lastStart = 0;
    if (time == lastTime)
        return lastStart;
    const QDate date = QDateTime::fromMSecsSinceEpoch(TimeRange::milliseconds(time), dayZone()).date();
    // The local date's midnight in the same zone, in seconds. In a UTC zone, time 1000.5 gives
    // date 1970-01-01 and start 0.0.
    lastStart = double(QDateTime(date, QTime(0, 0), dayZone()).toMSecsSinceEpoch()) / 1000.0;
    lastTime = time;
    return lastStart;
}

QString VellStore::day(double time)
{
    const QTimeZone& zone = dayZone();
    // A look asks once per flow for the same time.
    thread_local double lastTime = std::numeric_limits<double>::quiet_NaN();
    thread_local QString lastDay;
    if (time == lastTime)
        return lastDay;
    const qint64 msecs = TimeRange::milliseconds(time);
    // ISO date text, e.g. "1970-01-01", is the stored `day` key.
    lastDay = QDateTime::fromMSecsSinceEpoch(msecs, zone).date().toString(Qt::ISODate);
    lastTime = time;
    return lastDay;
}

void VellStore::migrate()
{
    // Set before the schema, so every table is created under the log journal where the file allows
    // it.
    db_->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    // Every look commits. With write-ahead logging, NORMAL syncs the log
    // only when it is copied into the database, not at every commit: a
    // killed process still loses nothing committed (the system holds the
    // log), a power cut may lose the last looks, never the file.
    db_->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    db_->exec(schema);
    // meta answers none both for a missing key and for a failed read. Either way both keys are
    // written, and the upsert replaces any value already there.
    if (!meta(QStringLiteral("schema"))) {
        setMeta(QStringLiteral("schema"), QStringLiteral("1"));
        setMeta(QStringLiteral("created"), SQLValue::realText(StoreRows::now()));
    }
}

std::optional<QString> VellStore::meta(const QString& key) const
{
    try {
        const auto rows = db_->query(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {key});
        if (rows.empty())
            return std::nullopt;
        // A NULL value cell also answers none.
        return rows.front().string(QStringLiteral("value"));
    } catch (...) {
        return std::nullopt;
    }
}

void VellStore::setMeta(const QString& key, const QString& value)
{
    // Unlike meta, this does not catch; any error from the write reaches the caller.
    db_->run(QStringLiteral("INSERT INTO meta(key, value) VALUES (?, ?) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
             {key, value});
}

void VellStore::loadRules()
{
    // Built aside and swapped in only after the whole query, so a query that throws leaves rules_
    // unchanged and emits nothing.
    QList<Rule> loaded;
    for (const SQLRow& row : db_->query(QStringLiteral("SELECT * FROM rules ORDER BY id")))
        loaded.append(StoreRows::rule(row));
    rules_ = std::move(loaded);
    Q_EMIT rulesChanged();
}

void VellStore::journal(HistoryJournal::Entry entry)
{
    // A transactionSeq of 0 means the current transaction has no number yet. Its first entry takes
    // one and writes it to meta under seqKey; later entries in the same transaction skip this.
    if (journal_.transactionSeq() == 0)
        setMeta(HistoryJournal::seqKey, QString::number(journal_.beginTransaction()));
    journal_.add(std::move(entry));
}

void VellStore::changed()
{
    // Each call raises the revision by one and sends the new value.
    ++revision_;
    Q_EMIT revisionChanged(revision_);
}
