/*
 * Checks how the store opens, makes and reads its SQLite file: a new file gets the exact tables,
 * indexes, write-ahead logging and meta facts, and reopening keeps them; paths that cannot hold a
 * database are refused without touching or adding files; a file marked with a newer schema opens
 * with its extra table and column intact. It also checks that stored texts naming no case read as
 * fallbacks, that day strings follow the local time zone, that changed() raises the revision
 * before telling observers, and that record texts round-trip.
 */
#include "StoreFixture.h"

#include "Store/StoredTimes.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace {

// The columns of a table as "name type notnull default pk" lines.
QStringList columnsOf(SQLiteDB& db, const QString& table)
{
    QStringList out;
    for (const SQLRow& row : db.query(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(row.str("name"), row.str("type"), row.str("notnull"), row.string("dflt_value").value_or("-"),
                        row.str("pk"));
    return out;
}

QStringList filesIn(const QString& folder)
{
    // Hidden and Dirs make any dot-file, companion file or folder left by a failed open show up,
    // so the one-name list proves nothing was added.
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

TEST_F(StoreTest, NewFileGetsTheSchemaWriteAheadLoggingAndFacts)
{
    // Made again at a fixed time, so the creation fact is exact.
    store.reset();
    // The file must go, or the constructor would open the old one and keep its earlier creation
    // fact.
    ASSERT_TRUE(QFile::remove(dir.filePath("Portmoor.sqlite")));
    // With the clock at noon plus half a second, the creation fact is written with its fraction,
    // "1719914400.5" below.
    const auto clock = TestSupport::Scoped::clock(noon + 0.5);
    store = std::make_unique<VellStore>(dir.filePath("Portmoor.sqlite"));

    const std::map<QString, QStringList> expected{
        {"meta", {"key TEXT 0 - 1", "value TEXT 0 - 0"}},
        {"apps",
         {"key TEXT 0 - 1", "name TEXT 1 - 0", "path TEXT 1 '' 0", "bundle_id TEXT 0 - 0", "builtin INTEGER 1 0 0",
          "first_seen REAL 1 - 0", "last_seen REAL 1 - 0", "status TEXT 1 'new' 0", "bytes_in INTEGER 1 0 0",
          "bytes_out INTEGER 1 0 0", "note TEXT 1 '' 0"}},
        {"connections",
         {"id INTEGER 0 - 1", "day TEXT 1 - 0", "app_key TEXT 1 - 0", "proto TEXT 1 - 0", "remote_ip TEXT 1 - 0",
          "remote_port INTEGER 1 -1 0", "local_port INTEGER 0 - 0", "host TEXT 1 '' 0", "iface TEXT 1 '' 0",
          "first_seen REAL 1 - 0", "last_seen REAL 1 - 0", "bytes_in INTEGER 1 0 0", "bytes_out INTEGER 1 0 0",
          "seen_count INTEGER 1 1 0"}},
        {"traffic", {"minute INTEGER 0 - 1", "bytes_in INTEGER 1 0 0", "bytes_out INTEGER 1 0 0"}},
        {"rules",
         {"id INTEGER 0 - 1", "enabled INTEGER 1 - 0", "app_key TEXT 1 - 0", "app_name TEXT 1 - 0", "host TEXT 1 - 0",
          "port INTEGER 0 - 0", "proto TEXT 1 - 0", "action TEXT 1 - 0", "note TEXT 1 '' 0", "created REAL 1 - 0"}},
        {"alerts",
         {"id INTEGER 0 - 1", "time REAL 1 - 0", "kind TEXT 1 - 0", "app_key TEXT 1 - 0", "app_name TEXT 1 - 0",
          "title TEXT 1 - 0", "detail TEXT 1 - 0", "remote TEXT 1 '' 0", "status TEXT 1 - 0"}},
        {"hosts", {"ip TEXT 0 - 1", "name TEXT 1 - 0", "looked_up REAL 1 - 0"}},
        {"owners",
         {"start TEXT 1 - 1", "end TEXT 1 - 2", "name TEXT 1 - 0", "org TEXT 1 - 0", "country TEXT 1 - 0",
          "registry TEXT 1 - 0", "fetched REAL 1 - 0"}},
    };
    // Comparing the count (eight) catches an extra table that the per-table loop would never
    // visit.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), qint64(expected.size()));
    for (const auto& [table, columns] : expected)
        EXPECT_EQ(columnsOf(db(), table), columns) << table.toStdString();

    QStringList indexes;
    // Indexes SQLite makes itself for a key or UNIQUE constraint have NULL sql and are left out;
    // the UNIQUE one is checked by its columns below.
    for (const SQLRow& row : db().query("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' "
                                        "AND sql IS NOT NULL ORDER BY name"))
        indexes << row.str("sql");
    EXPECT_EQ(indexes,
              QStringList({"CREATE INDEX alerts_open ON alerts(time) WHERE status = 'open'",
                           "CREATE INDEX alerts_time ON alerts(time)", "CREATE INDEX conn_app ON connections(app_key)",
                           "CREATE INDEX conn_last ON connections(last_seen)",
                           "CREATE INDEX conn_unnamed ON connections(remote_ip) WHERE host = ''"}));
    // SQLite names the index of the table's first UNIQUE constraint
    // sqlite_autoindex_connections_1; index_info lists its columns in key order.
    const auto unique = db().query("PRAGMA index_info(sqlite_autoindex_connections_1)");
    QStringList uniqueColumns;
    for (const SQLRow& row : unique)
        uniqueColumns << row.str("name");
    EXPECT_EQ(uniqueColumns, QStringList({"day", "app_key", "proto", "remote_ip", "remote_port"}));

    const auto journal = db().query("PRAGMA journal_mode");
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal.front().str("journal_mode"), "wal");
    EXPECT_EQ(store->meta("schema"), "1");
    EXPECT_EQ(store->meta("created"), "1719914400.5");
    // A freshly opened store has seen no change yet.
    EXPECT_EQ(store->revision(), 0);
    EXPECT_TRUE(store->rules().isEmpty());
    EXPECT_EQ(store->url(), dir.filePath("Portmoor.sqlite"));

    // Opening again keeps the facts and the rows.
    const auto createdText = store->meta("created");
    // A fact set before closing must survive the reopen, next to the creation fact that the reopen
    // must not rewrite.
    store->setMeta("baseline", "12.5");
    store.reset();
    store = std::make_unique<VellStore>(dir.filePath("Portmoor.sqlite"));
    EXPECT_EQ(store->meta("created"), createdText);
    EXPECT_EQ(store->meta("baseline"), "12.5");
    // An absent key reads as no value, not as an empty text.
    EXPECT_EQ(store->meta("missing"), std::nullopt);
}

TEST_F(StoreTest, OpeningMakesMissingFolders)
{
    // Neither "a" nor "b" exists yet; the constructor creates both before the file.
    const QString path = dir.filePath("a/b/Portmoor.sqlite");
    VellStore nested(path);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(StoreTest, UnusableFilesAndFoldersAreRefusedAndLeftAlone)
{
    // Not a database: refused, the bytes stay and no companion file appears.
    QTemporaryDir other;
    const QString junk = other.filePath("junk.sqlite");
    // Repeated so the file has real content; an empty file would be taken as a new database rather
    // than refused.
    const QByteArray bytes = QByteArray("This is a shopping list, not a database.\n").repeated(200);
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The store is built inside the lambda so that the error it throws can be caught and
    // inspected.
    VellError e = thrown([&] { VellStore s(junk); });
    EXPECT_EQ(e.kind(), VellError::Kind::database);
    EXPECT_EQ(e.text(), "file is not a database");
    EXPECT_EQ(TestSupport::readFile(junk), bytes);
    EXPECT_EQ(filesIn(other.path()), QStringList({"junk.sqlite"}));

    // A folder that cannot exist (below a regular file) and one that cannot
    // be written whoever runs the test.
    for (const QString& path : {junk + "/sub/Portmoor.sqlite", QStringLiteral("/proc/self/Portmoor.sqlite")}) {
        e = thrown([&] { VellStore s(path); });
        EXPECT_EQ(e.kind(), VellError::Kind::database);
        EXPECT_EQ(e.text(), "unable to open database file") << path.toStdString();
    }
    EXPECT_EQ(TestSupport::readFile(junk), bytes);
    EXPECT_EQ(filesIn(other.path()), QStringList({"junk.sqlite"}));
}

TEST_F(StoreTest, ANewerSchemaIsOpenedWithoutMigratingOrLosingAnything)
{
    // Marks the file as a later schema and adds what a later program might: a column with a
    // default and a table of its own.
    store->setMeta("schema", "2");
    db().exec("ALTER TABLE apps ADD COLUMN colour TEXT NOT NULL DEFAULT 'red';"
              "CREATE TABLE later(x); INSERT INTO later VALUES (42);");
    // Inserted after the ALTER, so the new row gets the added column's default 'red'.
    store->insertApp({"com.a", "A", "", std::nullopt, false}, AppStatus::new_, noon);
    const auto created = store->meta("created");
    store.reset();

    store = std::make_unique<VellStore>(dir.filePath("Portmoor.sqlite"));
    EXPECT_EQ(store->meta("schema"), "2");
    EXPECT_EQ(store->meta("created"), created);
    EXPECT_EQ(count("SELECT x FROM later"), 42);
    EXPECT_EQ(store->app("com.a")->name, "A");
    const auto colours = db().query("SELECT colour FROM apps");
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front().str("colour"), "red");
}

TEST_F(StoreTest, StoredTextsNamingNoCaseReadAsFallbacks)
{
    // 'Allowed' differs from the stored text "allowed"-style names only by case, and text matching
    // is case-sensitive, so it names no case; 'soon' is text where a time belongs; 'bogus' and ''
    // name no alert kind or status.
    db().exec("INSERT INTO apps(key, name, first_seen, last_seen, status) VALUES ('x', 'X', 1, 2, 'Allowed');"
              "INSERT INTO apps(key, name, first_seen, last_seen, status, bundle_id) "
              "VALUES ('y', 'Y', 'soon', 2, 'learned', 'org.y');"
              "INSERT INTO alerts(time, kind, app_key, app_name, title, detail, status) "
              "VALUES (5, 'bogus', 'x', 'X', 't', 'd', '');");
    const auto x = store->app("x");
    ASSERT_TRUE(x);
    // An unknown status falls back to new_, and a bundle_id never written reads as none.
    EXPECT_EQ(x->status, AppStatus::new_);
    EXPECT_EQ(x->bundleID, std::nullopt);
    const auto y = store->app("y");
    EXPECT_EQ(y->status, AppStatus::learned);
    EXPECT_EQ(y->bundleID, "org.y");
    EXPECT_EQ(y->firstSeen, StoredTimes::longPast); // text is no time: long past
    const auto alerts = store->alerts();
    ASSERT_EQ(alerts.size(), 1);
    // An unknown kind reads as info and an empty status as open.
    EXPECT_EQ(alerts[0].kind, AlertKind::info);
    EXPECT_EQ(alerts[0].status, AlertStatus::open);
}

TEST(StoreDay, LocalDaysInTheProcessTimeZone)
{
    // The test runner pins Europe/Amsterdam: one second apart across local
    // midnight, in winter and in summer time, and a UTC evening that is
    // already the next local day.
    EXPECT_EQ(VellStore::day(1711839599), "2024-03-30");
    EXPECT_EQ(VellStore::day(1711839600), "2024-03-31");
    EXPECT_EQ(VellStore::day(1719871199), "2024-07-01");
    // A fractional time still falls on its local day, here the first half-second of July 2.
    EXPECT_EQ(VellStore::day(1719871200.5), "2024-07-02");
}

TEST_F(StoreTest, ChangedRaisesTheRevisionAndTellsObservers)
{
    QSignalSpy spy(store.get(), &VellStore::revisionChanged);
    // Two changes give revision 2, with one signal per change.
    store->changed();
    store->changed();
    EXPECT_EQ(store->revision(), 2);
    ASSERT_EQ(spy.size(), 2);
    // The second signal carries 2, so the revision is raised before observers are told.
    EXPECT_EQ(spy.at(1).at(0).toLongLong(), 2);
}

TEST(StoreRecordsTest, EnumerationTextsAndDestinationText)
{
    // Every case's text must read back as that same case, so no two cases share a text.
    for (AppStatus s : AppStatuses::allCases)
        EXPECT_EQ(AppStatuses::fromText(AppStatuses::text(s)), s);
    for (AlertKind k : AlertKinds::allCases)
        EXPECT_EQ(AlertKinds::fromText(AlertKinds::text(k)), k);
    for (AlertStatus s : AlertStatuses::allCases)
        EXPECT_EQ(AlertStatuses::fromText(AlertStatuses::text(s)), s);
    EXPECT_EQ(AppStatuses::text(AppStatus::new_), "new");
    EXPECT_EQ(AppStatuses::title(AppStatus::learned), "Already here");
    EXPECT_EQ(AlertKinds::text(AlertKind::blockPending), "blockPending");
    EXPECT_EQ(AppStatuses::fromText("Allowed"), std::nullopt);

    // A bare address prints alone; a port is appended after a colon, with no brackets even for
    // IPv6; a host, once set, replaces the address.
    ConnRecord c;
    c.remoteIP = "2001:db8::1";
    EXPECT_EQ(c.remoteText(), "2001:db8::1");
    c.remotePort = 443;
    EXPECT_EQ(c.remoteText(), "2001:db8::1:443");
    c.host = "site.test";
    EXPECT_EQ(c.remoteText(), "site.test:443");
}

} // namespace
