/*
 * Tests the app model's export, import and history-clearing actions against the store that
 * ModelTest provides. SetUp replaces the save, folder and open panels with lambdas that log each
 * request as one line of text in questions and all return answer. A test sets answer to a path, or
 * resets it to act as a cancelled panel, then calls a model action and checks questions, message()
 * and the files on disk. The clock is held at noon for the fixture's whole life, so default file
 * names and CSV timestamps are fixed. Tests that watch AppModel::reveal or AppModel::confirm
 * replace them before the action runs.
 */
#include "ModelFixture.h"

#include "Store/Exporter.h"
#include "Store/HistoryRows.h"
#include "Store/PeriodSummary.h"
#include "Store/RulesFile.h"
#include "Store/StoreReads.h"
#include "Store/TimedRows.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

using FilePanels::FileType;

class ExportActionsTest : public ModelTest {
protected:
    // A fresh folder kept apart from the store's, so counting or listing its files shows only what
    // the exports wrote.
    QTemporaryDir out;
    // Every export is stamped at the tests' noon.
    const TestSupport::Scoped clock = TestSupport::Scoped::clock(noon);
    // What the panels were asked, and what they answer.
    QStringList questions;
    // One answer is shared by all three panels; std::nullopt acts as the user pressing Cancel.
    std::optional<QString> answer;

    // The base SetUp runs before the panels are replaced. Each logged line holds the panel kind,
    // then the suggested name or message, then the name filters joined by semicolons, e.g. "save
    // <name> CSV (*.csv)".
    void SetUp() override
    {
        ModelTest::SetUp();
        FilePanels::panels.save = [this](const QString& name, const QList<FileType>& types) {
            questions << "save " + name + " " + FilePanels::nameFilters(types).join(";");
            return answer;
        };
        FilePanels::panels.folder = [this](const QString& message) {
            questions << "folder " + message;
            return answer;
        };
        FilePanels::panels.open = [this](const QList<FileType>& types, const QString& message) {
            questions << "open " + FilePanels::nameFilters(types).join(";") + " " + message;
            return answer;
        };
    }

    // ASSERT_TRUE inside a void helper returns only from the helper, so a failed open is reported
    // but the calling test carries on.
    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    void addHistory(int rows, double at)
    {
        for (int i = 0; i < rows; ++i)
            store->recordConnection("com.x", NetProto::tcp, {QString("192.0.2.%1").arg(i + 1), 443}, std::nullopt, "",
                                    "", at, 1, 1);
    }
};

// Only the folder panel is asked, once. The chosen folder "export" does not exist yet, so the
// action must create it. All seven written paths go to reveal, and the last of them is the
// security report named from the fixed clock.
TEST_F(ExportActionsTest, ExportEverythingWritesSevenFilesAndShowsThem)
{
    QStringList revealed;
    AppModel::reveal = [&](const QStringList& paths) { revealed = paths; };
    answer = out.filePath("export");
    model.exportEverything();
    EXPECT_EQ(questions, QStringList{"folder Choose a folder for the Portmoor export"});
    EXPECT_EQ(message(), "Exported 7 files to " + answer->toUtf8() + ".");
    ASSERT_EQ(revealed.size(), 7);
    EXPECT_EQ(QDir(*answer).entryList(QDir::Files).size(), 7);
    // No check has completed: the report has no items.
    EXPECT_TRUE(TestSupport::readFile(revealed.last()).contains("0 of 0 settings look good."));
    EXPECT_EQ(revealed.last(), QDir(*answer).filePath("Mac Security Check 2024-07-02.txt"));
}

// The chosen "folder" is really a regular file, so creating it fails. Reveal must not be called,
// and the file keeps its content.
TEST_F(ExportActionsTest, ExportEverythingIntoAFileFails)
{
    const QString blocker = out.filePath("file");
    writeFile(blocker, "kept");
    AppModel::reveal = [](const QStringList&) { ADD_FAILURE() << "nothing to show"; };
    answer = blocker;
    model.exportEverything();
    EXPECT_EQ(message(), "Export failed: Couldn't create the folder \xE2\x80\x9C" + blocker.toUtf8() + "\xE2\x80\x9D.");
    EXPECT_EQ(TestSupport::readFile(blocker), QByteArray("kept"));
}

TEST_F(ExportActionsTest, ExportHistoryWritesTheRowsGiven)
{
    addHistory(3, noon);
    const QList<ConnRecord> rows = store->connections();
    answer = out.filePath("history.csv");
    model.exportHistory(rows);
    EXPECT_EQ(questions, QStringList{"save Portmoor history 2024-07-02.csv CSV (*.csv)"});
    EXPECT_EQ(message(), "Saved 3 history rows.");
    const QByteArray header = "Day,App,App ID / path,Protocol,Remote address,Remote port,Host name,Local port,"
                              "Interface,First seen,Last seen,Bytes in,Bytes out,Times seen\r\n";
    QByteArray expected = header;
    for (int i = 3; i >= 1; --i)
        expected += "2024-07-02,com.x,com.x,TCP,192.0.2." + QByteArray::number(i) +
                    ",443,,,,2024-07-02T12:00:00+02:00,2024-07-02T12:00:00+02:00,1,1,1\r\n";
    EXPECT_EQ(TestSupport::readFile(*answer), expected);

    // A failed write says so and leaves the earlier file whole.
    model.setMessage(std::nullopt);
    const QString target = *answer;
    // The new target lies beneath the CSV just written, which is a file and not a folder, so the
    // write fails. The earlier file must stay byte for byte the same.
    answer = target + "/below.csv";
    model.exportHistory({});
    EXPECT_TRUE(message().startsWith("Export failed: Couldn't write \xE2\x80\x9C" + answer->toUtf8() +
                                     "\xE2\x80\x9D: "))
        << message().constData();
    EXPECT_EQ(TestSupport::readFile(target), expected);

    // A cancelled panel changes nothing.
    answer.reset();
    model.setMessage(std::nullopt);
    model.exportHistory(rows);
    EXPECT_EQ(model.message(), std::nullopt);
}

// Two rules go out and come back. Because importing adds to the store rather than replacing or
// merging, the same two rules end up there twice: 2 + 2 = 4.
TEST_F(ExportActionsTest, RulesGoOutAndComeBackIn)
{
    Rule a;
    a.host = "example.test";
    a.created = noon;
    Rule b = a;
    b.port = 443;
    store->save(a);
    store->save(b);
    answer = out.filePath("mine.pmrules");
    model.exportRules();
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_EQ(questions.takeFirst(), "save Portmoor rules.pmrules CRVN Portmoor rules (*.pmrules)");
    EXPECT_EQ(message(), "Saved 2 rules.");
    EXPECT_EQ(RulesFile::decode(TestSupport::readFile(*answer)), store->rules());

    model.importRules();
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_EQ(questions.takeFirst(),
              "open CRVN Portmoor rules (*.pmrules);JSON (*.json) Choose a CRVN Portmoor rules file");
    EXPECT_EQ(message(), "Imported 2 rules.");
    EXPECT_EQ(store->rules().size(), 4);
}

// A file with one invalid rule, port 0, is refused as a whole. The message counts rules from 1, so
// the second rule is "Rule 2". After that comes text that is not JSON, then a path that does not
// exist; the store stays empty through all three.
TEST_F(ExportActionsTest, ABadRulesFileImportsNothing)
{
    Rule good;
    good.created = noon;
    good.host = "example.test";
    Rule bad = good;
    bad.port = 0;
    answer = out.filePath("bad.pmrules");
    writeFile(*answer, RulesFile::encode(QList<Rule>{good, bad}));
    model.importRules();
    EXPECT_EQ(message(), "Nothing was imported: Rule 2 in the file: A port must be a number from 1 to 65535.");

    writeFile(*answer, "{ not json");
    model.importRules();
    EXPECT_EQ(message(), "Nothing was imported: This is not a CRVN Portmoor rules file.");

    answer = out.filePath("missing.pmrules");
    model.importRules();
    EXPECT_TRUE(message().startsWith("Nothing was imported: Couldn't read \xE2\x80\x9C" + answer->toUtf8() +
                                     "\xE2\x80\x9D: "));
    EXPECT_TRUE(store->rules().isEmpty());
}

TEST_F(ExportActionsTest, AnOversizedFileIsRefusedUnread)
{
    answer = out.filePath("huge.pmrules");
    {
        QFile f(*answer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize makes the file one byte past AppModel::maxImportBytes without writing any data.
        // The refusal is worded in MiB.
        ASSERT_TRUE(f.resize(AppModel::maxImportBytes + 1));
    }
    model.importRules();
    EXPECT_EQ(message(), "Nothing was imported: \xE2\x80\x9C" + answer->toUtf8() +
                             "\xE2\x80\x9D is too large for a rules file (over 16 MiB).");
    EXPECT_TRUE(store->rules().isEmpty());
}

// A named pipe would block the window until some program wrote to it, and a
// device may never end: only regular files are read.
TEST_F(ExportActionsTest, OnlyARegularFileIsRead)
{
    const QString fifo = out.filePath("pipe.pmrules");
    // mkfifo makes a named pipe readable and writable only by the owner. The loop then tries the
    // pipe, /dev/zero (a device whose reads never end) and the temporary folder itself, and each
    // gets the same refusal.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), out.path()}) {
        answer = path;
        model.importRules();
        EXPECT_EQ(message(), "Nothing was imported: Couldn't read \xE2\x80\x9C" + path.toUtf8() +
                                 "\xE2\x80\x9D: it is not a regular file.");
    }
    EXPECT_TRUE(store->rules().isEmpty());
}

// With no check run, the report lists no settings. After the shared store is set to null, the
// report can still be saved, unlike the store actions tested further down.
TEST_F(ExportActionsTest, SecurityReportIsSavedFromTheLastCheck)
{
    answer = out.filePath("report.txt");
    model.exportSecurityReport();
    EXPECT_EQ(questions, QStringList{"save Mac Security Check 2024-07-02.txt Text (*.txt)"});
    EXPECT_EQ(message(), "Security Check report saved.");
    const QByteArray report = TestSupport::readFile(*answer);
    EXPECT_TRUE(report.startsWith("CRVN Portmoor \xE2\x80\x94 Mac Security Check\n"));
    EXPECT_TRUE(report.contains("0 of 0 settings look good."));

    // Without a store it still works.
    VellStore::setShared(nullptr);
    model.setMessage(std::nullopt);
    model.exportSecurityReport();
    EXPECT_EQ(message(), "Security Check report saved.");
}

TEST_F(ExportActionsTest, ClearOldHistoryFollowsTheSetting)
{
    const double now = noon;
    // Twelve rows 40 days old (40 × 86400 = 3,456,000 s before noon) and one row an hour old.
    addHistory(12, now - 40 * 86400);
    store->recordConnection("com.x", NetProto::tcp, {"198.51.100.1", 80}, std::nullopt, "", "", now - 3600, 1, 1);

    // A setting of 0 days means keep forever. The manual clear says so, and the automatic clean
    // leaves both the row count and the store's revision unchanged.
    VellPrefs::setHistoryDays(0);
    const qint64 revision = store->revision();
    model.clearOldHistoryNow();
    EXPECT_EQ(message(), "History is set to \xE2\x80\x9CKeep forever\xE2\x80\x9D, so there is nothing to clear.");
    EXPECT_EQ(store->connectionCount(), 13);
    model.autoCleanHistory();
    EXPECT_EQ(store->connectionCount(), 13);
    EXPECT_EQ(store->revision(), revision);

    // At 30 days only the twelve 40-day-old rows go; the hour-old row stays.
    VellPrefs::setHistoryDays(30);
    model.clearOldHistoryNow();
    EXPECT_EQ(message(), "Removed 12 history rows older than 30 days.");
    EXPECT_EQ(store->connectionCount(), 1);
}

TEST_F(ExportActionsTest, AutoCleanIsSilent)
{
    const double now = noon;
    // The rows are 100 days old, and the preference is left as the fixture set it. The automatic
    // clean removes them and sets no message.
    addHistory(2, now - 100 * 86400);
    model.autoCleanHistory();
    EXPECT_EQ(store->connectionCount(), 0);
    EXPECT_EQ(model.message(), std::nullopt);
}

TEST_F(ExportActionsTest, ClearingAllHistoryAsksFirst)
{
    const double now = noon;
    addHistory(2, now - 5);
    store->addTraffic(now - 120, 5, 5);
    Rule rule;
    rule.host = "example.test";
    store->save(rule);

    // Every confirmation is recorded, and yes decides the answer. While it is false, neither
    // clearHistory(0) nor clearHistory(30) removes anything or sets a message.
    QList<AppModel::Confirmation> asked;
    bool yes = false;
    AppModel::confirm = [&](const AppModel::Confirmation& c) {
        asked << c;
        return yes;
    };
    model.clearHistory(0);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message, "Clear all connection history?");
    EXPECT_EQ(asked[0].informative.toUtf8(),
              "Rules, apps and alerts are kept. This can't be undone \xE2\x80\x94 export first if you want a copy.");
    EXPECT_EQ(asked[0].confirmTitle, "Clear");
    EXPECT_EQ(asked[0].cancelTitle, "Cancel");
    EXPECT_EQ(store->connectionCount(), 2);
    EXPECT_EQ(model.message(), std::nullopt);

    model.clearHistory(30);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last().message, "Clear connection history older than 30 days?");
    EXPECT_EQ(store->connectionCount(), 2);

    // Once confirmed, clearing everything also empties traffic, while rules are left alone.
    yes = true;
    model.clearHistory(0);
    EXPECT_EQ(message(), "History cleared.");
    EXPECT_EQ(store->connectionCount(), 0);
    EXPECT_TRUE(store->traffic(0, now + 60).isEmpty());
    EXPECT_EQ(store->rules().size(), 1);
}

// History rows dated after now (a clock that ran ahead, a damaged file),
// stored as reals and as an integer, rows at no real time, old and recent
// rows, and traffic minutes ahead of now. Another program's write lock or a
// full disk leaves every one of them and says why; clearing what is older
// than some days keeps the future, which reads as now; clearing all takes
// every row and minute, and the Dashboard's busiest apps of the last hour
// and all History shows of today, kept from before, are empty after it.
TEST_F(ExportActionsTest, ClearingAllHistoryTakesRowsOfEveryTime)
{
    // A file whose history times take any kind, as another program may
    // have made it: a REAL column turns an integer into a real.
    const QString path = dir.filePath("Any times.sqlite");
    {
        // first_seen and last_seen are declared with no type. SQLite therefore stores each value
        // in whatever storage class the insert gives it, so reals, integers, text and NULL can all
        // sit in the same column.
        SQLiteDB db(path);
        db.exec("CREATE TABLE connections(id INTEGER PRIMARY KEY, day TEXT NOT NULL, app_key TEXT NOT NULL, "
                "proto TEXT NOT NULL, remote_ip TEXT NOT NULL, remote_port INTEGER NOT NULL DEFAULT -1, "
                "local_port INTEGER, host TEXT NOT NULL DEFAULT '', iface TEXT NOT NULL DEFAULT '', first_seen, "
                "last_seen, bytes_in INTEGER NOT NULL DEFAULT 0, bytes_out INTEGER NOT NULL DEFAULT 0, "
                "seen_count INTEGER NOT NULL DEFAULT 1, UNIQUE(day, app_key, proto, remote_ip, remote_port))");
    }
    store = std::make_shared<VellStore>(path);
    VellStore::setShared(store);
    // Each label becomes the row's app key, so left() and busiest() list rows by these names.
    // "future month" is noon + 30 × 86400 = noon + 2,592,000 s.
    const std::pair<const char*, QString> rows[] = {
        {"future 1e12", "1e12"},
        {"future month", QString::number(qint64(noon) + 30 * 86400)},
        {"future 2100", "4102444800"},
        {"future max real", "CAST(9223372036854775807 AS REAL)"},
        {"future max integer", "9223372036854775807"},
        {"no time", "'garbage'"},
        {"no time null", "NULL"},
        {"old", QString::number(qint64(noon) - 400 * 86400)},
        {"recent", QString::number(qint64(noon) - 60)},
    };
    TimedRows::insert(*store, noon, rows);
    // Traffic minutes one minute before noon, five minutes after and thirty days after. A fourth
    // row at the largest 64-bit minute is inserted directly, making four minutes in all.
    for (const double at : {noon - 60, noon + 300, noon + 30 * 86400})
        store->addTraffic(at, 5, 5);
    store->db().exec("INSERT INTO traffic(minute, bytes_in, bytes_out) VALUES (9223372036854775807, 5, 5)");
    const auto left = [&] {
        QStringList apps;
        for (const ConnRecord& row : store->connections())
            apps << row.appKey;
        apps.sort();
        return apps;
    };
    const auto minutes = [&] { return store->db().scalarInt("SELECT COUNT(*) FROM traffic"); };
    const QStringList all = left();
    ASSERT_EQ(all.size(), 9);

    // What the Dashboard and History's Today keep from before the clearing.
    const StoreReads reads(store->db());
    PeriodSummary today(store->followHistory());
    HistoryRows todayRows(store->followHistory());
    const auto busiest = [&] {
        QStringList apps;
        for (const BusyApp& app : store->recentTopApps(3600, noon))
            apps << app.key;
        apps.sort();
        return apps;
    };
    // The busiest apps of the last hour are the five future rows plus "recent". The old row and
    // the two rows with no time are left out.
    const QStringList shown{"future 1e12",     "future 2100",  "future max integer",
                            "future max real", "future month", "recent"};
    EXPECT_EQ(busiest(), shown);
    EXPECT_EQ(today.answer(reads, {TestSupport::midnight, 15}, noon, 8).topApps.size(), 6);
    EXPECT_EQ(todayRows.answer(reads, {{}, TestSupport::midnight, 3000}).size(), 6);

    AppModel::confirm = [](const AppModel::Confirmation&) { return true; };
    // Counts revisionChanged signals. The two failed clears must emit none, and the two successful
    // ones that follow bring the count to 2.
    QSignalSpy revisions(store.get(), &VellStore::revisionChanged);
    {
        // A second connection holds the write lock with BEGIN IMMEDIATE, and ShortLockWait cuts
        // the store's wait to 10 ms, so the clear fails quickly with "database is locked". The
        // scope closes the other connection after the rollback.
        SQLiteDB other(path);
        other.exec("BEGIN IMMEDIATE");
        const SQLiteDB::ShortLockWait wait(store->db(), std::chrono::milliseconds(10));
        model.clearHistory(0);
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(message(), "The database reported a problem: database is locked");
    // A temporary trigger makes any delete on traffic abort with a disk-full error. The checks
    // that follow show that no row or minute stays removed from either table.
    store->db().exec("CREATE TEMP TRIGGER full BEFORE DELETE ON traffic "
                     "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    model.clearHistory(0);
    store->db().exec("DROP TRIGGER full");
    EXPECT_EQ(message(), "The database reported a problem: database or disk is full");
    EXPECT_EQ(left(), all);
    EXPECT_EQ(minutes(), 4);
    EXPECT_EQ(revisions.size(), 0);

    // Clearing rows older than 30 days removes "old" and both rows with no time, but keeps every
    // future row.
    model.clearHistory(30);
    EXPECT_EQ(message(), "History cleared.");
    EXPECT_EQ(left(), shown);

    // Clearing everything takes the future rows and the largest-minute traffic too. The
    // PeriodSummary and HistoryRows objects made before the clear now also answer empty.
    model.clearHistory(0);
    EXPECT_EQ(message(), "History cleared.");
    EXPECT_EQ(revisions.size(), 2);
    EXPECT_EQ(left(), QStringList{});
    EXPECT_EQ(minutes(), 0);
    EXPECT_EQ(busiest(), QStringList{});
    const PeriodSummary::Answer cleared = today.answer(reads, {TestSupport::midnight, 15}, noon, 8);
    EXPECT_TRUE(cleared.topApps.isEmpty());
    EXPECT_TRUE(cleared.points.isEmpty());
    EXPECT_TRUE(todayRows.answer(reads, {{}, TestSupport::midnight, 3000}).isEmpty());
}

TEST_F(ExportActionsTest, WhileTestingPanelsAskNothingAndClearingGoesAhead)
{
    // In testing mode, every panel action returns without asking, writing or setting a message.
    // Clearing goes ahead without the confirmation dialog.
    VellRuntime::setTesting(true);
    AppModel::confirm = [](const AppModel::Confirmation&) {
        ADD_FAILURE() << "no dialog while testing";
        return false;
    };
    answer = out.filePath("x");
    model.exportEverything();
    model.exportHistory({});
    model.exportRules();
    model.importRules();
    model.exportSecurityReport();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(model.message(), std::nullopt);
    EXPECT_TRUE(QDir(out.path()).isEmpty());

    addHistory(1, noon - 1);
    model.clearHistory(0);
    EXPECT_EQ(message(), "History cleared.");
    EXPECT_EQ(store->connectionCount(), 0);
}

TEST_F(ExportActionsTest, WithoutAStoreTheStoreActionsDoNothing)
{
    // With no shared store, every store action does nothing and says nothing. exportHistory still
    // works, because it only writes the rows it is given, here none.
    VellStore::setShared(nullptr);
    AppModel::confirm = [](const AppModel::Confirmation&) { return true; };
    answer = out.filePath("x");
    model.exportEverything();
    model.exportRules();
    model.importRules();
    model.clearOldHistoryNow();
    model.autoCleanHistory();
    model.clearHistory(0);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(model.message(), std::nullopt);

    model.exportHistory({});
    EXPECT_EQ(message(), "Saved 0 history rows.");
}

} // namespace
