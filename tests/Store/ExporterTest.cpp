/*
 * Checks the Exporter. It builds per-table CSV text from store records, prints times as ISO 8601
 * local time with their offset, and runs everything(). everything() writes seven files for one day
 * into a folder and throws FileError at the first failure. The expected strings assume a zone at
 * UTC+1 in winter and UTC+2 in summer, matching noon and winterNoon. Each test gets a store from
 * StoreFixture and a fresh temporary output folder. Cells pass through CSV::cell, so formula
 * guards and quoting appear in the expected bytes.
 */
#include "Store/Exporter.h"
#include "Capture/NetPrinters.h"
#include "Security/SecurityCheck.h"
#include "Store/CSV.h"
#include "Store/Fmt.h"
#include "Store/RulesFile.h"
#include "StoreFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>

namespace {

// 12:00 local time on 1 January 2024 (winter time, UTC+1).
constexpr double winterNoon = 1704106800;

// Wraps a C literal in a QByteArray so expectations compare bytes with toUtf8() output, keeping
// multi-byte characters such as the em dash exact.
QByteArray bytes(const char* text)
{
    return QByteArray(text);
}

class ExporterTest : public StoreTest {
protected:
    // Scratch folder for export targets, removed along with the fixture after each test.
    QTemporaryDir out;

    // Seeds a file with known content. ASSERT_TRUE in a void helper only returns from the helper,
    // so a failed open is reported but the test body carries on.
    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

TEST_F(ExporterTest, IsoTimesCarryTheOffsetOfTheirDate)
{
    // Fractional seconds are floored. +59.9 s prints :59, and -0.5 s prints the second before the
    // epoch rather than the epoch itself.
    EXPECT_EQ(Exporter::iso(noon), QStringLiteral("2024-07-02T12:00:00+02:00"));
    EXPECT_EQ(Exporter::iso(winterNoon + 59.9), QStringLiteral("2024-01-01T12:00:59+01:00"));
    EXPECT_EQ(Exporter::iso(-0.5), QStringLiteral("1970-01-01T00:59:59+01:00"));
    // Second by second across both daylight-saving changes of 2024.
    const std::pair<double, const char*> around[] = {
        {1711846799, "2024-03-31T01:59:59+01:00"}, {1711846800, "2024-03-31T03:00:00+02:00"},
        {1711846799, "2024-03-31T01:59:59+01:00"}, {1729990799, "2024-10-27T02:59:59+02:00"},
        {1729990800, "2024-10-27T02:00:00+01:00"}, {1729990799, "2024-10-27T02:59:59+02:00"},
    };
    // At the spring change the local clock jumps from 01:59:59 to 03:00:00. At the autumn change
    // it falls from 02:59:59 back to 02:00:00, so only the offset tells the two 02:xx hours apart.
    for (const auto& [time, text] : around)
        EXPECT_EQ(Exporter::iso(time), QString::fromLatin1(text)) << qint64(time);
}

// A damaged or hand-edited database can hold any number as a time: every
// date made from one lies inside the four-digit years, never undefined.
TEST_F(ExporterTest, TimesFarOutsideTheCalendarBecomeTheNearestRealDate)
{
    // Every result, clamped or not, must match this fixed-width shape with a four-digit year and a
    // signed offset.
    const QRegularExpression isoForm("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Values past the upper limit, including infinity and 9.3e18, clamp to one fixed latest
    // second, and NaN maps to the epoch. Hugely negative values and negative infinity clamp to the
    // earliest day; for them only the ISO shape and the day are checked.
    const struct {
        double time;
        const char* iso;
        const char* day;
    } cases[] = {
        {1e300, "9999-12-31T00:59:59+01:00", "9999-12-31"},
        {inf, "9999-12-31T00:59:59+01:00", "9999-12-31"},
        {9.3e18, "9999-12-31T00:59:59+01:00", "9999-12-31"},
        {nan, "1970-01-01T01:00:00+01:00", "1970-01-01"},
        {-1e300, nullptr, "0001-01-02"},
        {-inf, nullptr, "0001-01-02"},
    };
    for (const auto& c : cases) {
        const QString iso = Exporter::iso(c.time);
        EXPECT_TRUE(isoForm.match(iso).hasMatch()) << iso.toStdString();
        if (c.iso) {
            EXPECT_EQ(iso, QString::fromLatin1(c.iso));
        }
        // VellStore::day and Fmt::dateTime get the same inputs, so all three formatters must
        // produce output for them.
        EXPECT_EQ(VellStore::day(c.time), QString::fromLatin1(c.day)) << c.time;
        EXPECT_FALSE(Fmt::dateTime(c.time).isEmpty()) << c.time;
    }

    // "Export Everything" writes such rows like any other.
    store->db().exec("INSERT INTO apps(key, name, first_seen, last_seen) VALUES ('k', 'K', -1e300, 1e300)");
    store->db().exec("INSERT INTO alerts(time, kind, app_key, app_name, title, detail, status) "
                     "VALUES (1e308, 'info', 'k', 'K', 't', 'd', 'open')");
    // Raw SQL above puts the extreme times straight into the apps and alerts tables before this
    // export.
    const QStringList written = Exporter::everything(*store, std::nullopt, out.path(), noon);
    // All seven files are still written. Entry 1 is the apps file, whose last-seen of 1e300 must
    // appear as the clamped time between commas.
    EXPECT_EQ(written.size(), 7);
    const QString apps = QString::fromUtf8(TestSupport::readFile(QDir(out.path()).filePath(written.value(1))));
    EXPECT_TRUE(apps.contains(",9999-12-31T00:59:59+01:00,")) << apps.toStdString();
}

TEST_F(ExporterTest, HistoryCSV)
{
    // Fields are listed in ConnRecord order, which is not the CSV order: the app name is written
    // before its ID, and the local port comes after the host name. noon + 61.5 s prints as
    // 12:01:01 because fractions are floored.
    ConnRecord full{7,
                    "2024-07-02",
                    "com.example.app",
                    "=Evil, \"App\"",
                    "tcp",
                    "192.0.2.1",
                    443,
                    50123,
                    "cdn.example.test",
                    "en0",
                    noon,
                    noon + 61.5,
                    1200,
                    34,
                    5};
    // A record with no ports, host or interface leaves those cells empty, giving a run of empty
    // cells. The protocol is upper-cased.
    ConnRecord bare{8,
                    "2024-01-01",
                    "/usr/bin/tool",
                    "tool",
                    "udp",
                    "2001:db8::1",
                    std::nullopt,
                    std::nullopt,
                    "",
                    "",
                    winterNoon,
                    winterNoon,
                    0,
                    0,
                    1};
    EXPECT_EQ(Exporter::historyCSV({full, bare}).toUtf8(),
              bytes("Day,App,App ID / path,Protocol,Remote address,Remote port,Host name,Local port,Interface,"
                    "First seen,Last seen,Bytes in,Bytes out,Times seen\r\n"
                    "2024-07-02,\"'=Evil, \"\"App\"\"\",com.example.app,TCP,192.0.2.1,443,cdn.example.test,50123,en0,"
                    "2024-07-02T12:00:00+02:00,2024-07-02T12:01:01+02:00,1200,34,5\r\n"
                    "2024-01-01,tool,/usr/bin/tool,UDP,2001:db8::1,,,,,"
                    "2024-01-01T12:00:00+01:00,2024-01-01T12:00:00+01:00,0,0,1\r\n"));
}

TEST_F(ExporterTest, AppsAlertsAndTrafficCSV)
{
    // The Kind column comes from the boolean, and Status maps learned to Already here and new_ to
    // New.
    const AppRecord system{
        "com.apple.x", "System Thing", "/System/x.app", "com.apple.x", true, noon, noon, AppStatus::learned, 1, 2, ""};
    const AppRecord program{
        "/opt/bin/tool", "tool", "/opt/bin/tool", std::nullopt, false, winterNoon, noon, AppStatus::new_, 0, 0, ""};
    EXPECT_EQ(Exporter::appsCSV({system, program}).toUtf8(),
              bytes("App,App ID / path,Location,Kind,Status,First seen,Last seen,Bytes in,Bytes out\r\n"
                    "System Thing,com.apple.x,/System/x.app,Part of macOS,Already here,"
                    "2024-07-02T12:00:00+02:00,2024-07-02T12:00:00+02:00,1,2\r\n"
                    "tool,/opt/bin/tool,/opt/bin/tool,Program,New,"
                    "2024-01-01T12:00:00+01:00,2024-07-02T12:00:00+02:00,0,0\r\n"));

    const VellAlert a{3,
                      noon,
                      AlertKind::blockPending,
                      "com.x",
                      "X",
                      "Blocked (not yet enforced)",
                      "+1 line\nnext",
                      "192.0.2.9:22",
                      AlertStatus::dismissed};
    // Alert kind and status are written as their enumerator names. A detail starting with + is
    // guarded and then quoted for its line break.
    EXPECT_EQ(Exporter::alertsCSV({a}).toUtf8(),
              bytes("Time,Kind,App,App ID / path,Title,Details,Destination,Status\r\n"
                    "2024-07-02T12:00:00+02:00,blockPending,X,com.x,Blocked (not yet enforced),"
                    "\"'+1 line\nnext\",192.0.2.9:22,dismissed\r\n"));

    // Each traffic row is a minute start followed by its bytes in and bytes out.
    EXPECT_EQ(Exporter::trafficCSV({{noon, 10, 20}, {noon + 60, 0, 5}}).toUtf8(),
              bytes("Minute,Bytes in,Bytes out\r\n"
                    "2024-07-02T12:00:00+02:00,10,20\r\n"
                    "2024-07-02T12:01:00+02:00,0,5\r\n"));
}

TEST_F(ExporterTest, RulesCSVSaysBlockRulesAreNotEnforced)
{
    // The block rule has no app or host, so it prints Any app, the * ID and Anywhere, and its
    // Enforced column holds the long no text. The allow rule has no port or protocol, so it prints
    // Any port and TCP & UDP, and it reads yes for Enforced even though it is disabled.
    Rule block;
    block.action = RuleAction::block;
    block.port = 22;
    block.proto = "tcp";
    block.note = "=cmd|' /C calc'!A0, \"x\"";
    block.created = noon;
    Rule allow;
    allow.enabled = false;
    allow.action = RuleAction::allow;
    allow.appKey = "com.x";
    allow.appName = "X";
    allow.host = "*.example.test";
    allow.created = winterNoon;
    // Parsed back, row 1 is the block rule and cell 8 is its Note column.
    const QByteArray csv = Exporter::rulesCSV({block, allow}).toUtf8();
    EXPECT_EQ(csv, bytes("Enabled,Action,App,App ID / path,Destination,Port,Protocol,Enforced now,Note,Created\r\n"
                         "yes,Block,Any app,*,Anywhere,22,TCP,no \xE2\x80\x94 Blocking needs the Portmoor system "
                         "extension \xE2\x80\x94 coming in an update,\"'=cmd|' /C calc'!A0, \"\"x\"\"\","
                         "2024-07-02T12:00:00+02:00\r\n"
                         "no,Allow,X,com.x,*.example.test,Any port,TCP & UDP,yes,,2024-01-01T12:00:00+01:00\r\n"));
    // Read back, the note keeps its guard.
    EXPECT_EQ(CSV::parse(QString::fromUtf8(csv))[1][8], QStringLiteral("'=cmd|' /C calc'!A0, \"x\""));
}

TEST_F(ExporterTest, EverythingWritesSevenDatedFilesIntoTheFolder)
{
    const QString folder = out.filePath("new/export"); // parents are made too
    const QString day = "2024-07-02";
    // File names carry the day of the now argument and come back in this order: history, apps,
    // alerts, traffic, rules CSV, rules file, then the security report.
    const QStringList names{"Portmoor history " + day + ".csv",  "Portmoor apps " + day + ".csv",
                            "Portmoor alerts " + day + ".csv",   "Portmoor traffic per minute " + day + ".csv",
                            "Portmoor rules " + day + ".csv",    "Portmoor rules " + day + ".pmrules",
                            "Mac Security Check " + day + ".txt"};
    QStringList paths;
    for (const QString& n : names)
        paths << QDir(folder).filePath(n);

    RulesFile::File noRules;
    noRules.exported = noon;
    // An empty store still yields every file: each CSV with only its header, a rules file with no
    // rules stamped with now, and a report for no items, which std::nullopt produces too.
    const QList<QByteArray> expected{
        "Day,App,App ID / path,Protocol,Remote address,Remote port,Host name,Local port,Interface,First seen,"
        "Last seen,Bytes in,Bytes out,Times seen\r\n",
        "App,App ID / path,Location,Kind,Status,First seen,Last seen,Bytes in,Bytes out\r\n",
        "Time,Kind,App,App ID / path,Title,Details,Destination,Status\r\n",
        "Minute,Bytes in,Bytes out\r\n",
        "Enabled,Action,App,App ID / path,Destination,Port,Protocol,Enforced now,Note,Created\r\n",
        RulesFile::encode(noRules),
        SecurityCheck::report({}, noon).toUtf8(),
    };
    EXPECT_TRUE(expected[6].contains("0 of 0 settings look good."));

    ASSERT_EQ(Exporter::everything(*store, std::nullopt, folder, noon), paths);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(TestSupport::readFile(paths[i]), expected[i]) << names[i].toStdString();

    // The same day again replaces the files.
    store->insertApp({"com.x", "X", "", std::nullopt, false}, AppStatus::new_, noon);
    // Data added later the same day shows up in a second export, which overwrites the seven files
    // instead of adding new ones.
    store->recordConnection("com.x", NetProto::tcp, remote("192.0.2.1", 443), std::nullopt, "", "", noon, 0, 0);
    store->addTraffic(noon + 30, 100, 200);
    store->addTraffic(noon + 3599, 1, 1); // within the hour after now
    Rule rule;
    rule.created = noon;
    store->save(rule);
    ASSERT_EQ(Exporter::everything(*store, QList<SecurityItem>(), folder, noon), paths);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 7);
    EXPECT_EQ(TestSupport::readFile(paths[0]), expected[0] +
                                                   "2024-07-02,X,com.x,TCP,192.0.2.1,443,,,,2024-07-02T12:00:00+02:00,"
                                                   "2024-07-02T12:00:00+02:00,0,0,1\r\n");
    // Traffic is bucketed by minute: noon + 30 lands in the 12:00 row and noon + 3599 in the 12:59
    // row.
    EXPECT_EQ(TestSupport::readFile(paths[3]),
              expected[3] + "2024-07-02T12:00:00+02:00,100,200\r\n2024-07-02T12:59:00+02:00,1,1\r\n");
    RulesFile::File oneRule = noRules;
    // The rules file must equal encode() of the store's rules with the same exported time.
    oneRule.rules = store->rules();
    EXPECT_EQ(TestSupport::readFile(paths[5]), RulesFile::encode(oneRule));
}

TEST_F(ExporterTest, EverythingIntoAFileFailsBeforeWritingAnything)
{
    // A plain file sits where the folder should be. Both that path and a path below it must fail
    // with the folder error.
    const QString blocker = out.filePath("not a folder");
    writeFile(blocker, "keep me");
    for (const QString& folder : {blocker, blocker + "/below"}) {
        try {
            Exporter::everything(*store, std::nullopt, folder, noon);
            ADD_FAILURE() << "no error for " << folder.toStdString();
        } catch (const FileError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Couldn't create the folder \u201C%1\u201D.").arg(folder));
        }
    }
    // Neither attempt changed the blocker or left anything beside it.
    EXPECT_EQ(TestSupport::readFile(blocker), bytes("keep me"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"not a folder"});
}

TEST_F(ExporterTest, EverythingStopsAtTheFirstFailedFile)
{
    const QDir folder(out.path());
    // A folder in the place of the alerts file.
    ASSERT_TRUE(folder.mkpath("Portmoor alerts 2024-07-02.csv"));
    // An older rules CSV, which would be written after alerts, must survive unchanged.
    writeFile(folder.filePath("Portmoor rules 2024-07-02.csv"), "old rules");
    try {
        Exporter::everything(*store, std::nullopt, out.path(), noon);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Couldn't write \u201C") +
                                        folder.filePath("Portmoor alerts 2024-07-02.csv") + QStringLiteral("\u201D: ")))
            << e.text().toStdString();
    }
    // Files are written in order and the export stops at alerts. The two files before it exist,
    // traffic after it does not, and the old rules CSV keeps its content.
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("Portmoor history 2024-07-02.csv")));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("Portmoor apps 2024-07-02.csv")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Portmoor traffic per minute 2024-07-02.csv")));
    EXPECT_EQ(TestSupport::readFile(folder.filePath("Portmoor rules 2024-07-02.csv")), bytes("old rules"));
}

TEST_F(ExporterTest, AFailedWriteLeavesTheOldFile)
{
    const QString path = out.filePath("kept.csv");
    writeFile(path, "old");
    // A successful write replaces the old content.
    Exporter::write(path, "new");
    EXPECT_EQ(TestSupport::readFile(path), bytes("new"));
    // Writing to a path below a file, or to a folder path, throws.
    EXPECT_THROW(Exporter::write(path + "/below.csv", "x"), FileError);
    EXPECT_THROW(Exporter::write(out.path(), "x"), FileError);
    EXPECT_EQ(TestSupport::readFile(path), bytes("new"));
    // The failed writes left the content unchanged and put no stray or temporary files beside it.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"kept.csv"});
}

} // namespace
