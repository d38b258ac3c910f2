#include "Capture/AppResolver.h"
#include "Shared/WallClock.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <ostream>
#include <thread>
#include <vector>

#include <unistd.h>

static void PrintTo(const AppIdentity& app, std::ostream* os)
{
    *os << QJsonDocument(app.toJson()).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

// A made-up disk: app bundles with Info.plist files in XML or binary form.
class BundleTree : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }

    // Writes Contents/Info.plist of a bundle from string entries.
    void writeInfo(const QString& bundle, const QList<std::pair<const char*, const char*>>& entries,
                   bool binary = false) const
    {
        plist_t dict = plist_new_dict();
        for (const auto& [key, value] : entries)
            plist_dict_set_item(dict, key, plist_new_string(value));
        writePlist(bundle, dict, binary);
    }

    void writePlist(const QString& bundle, plist_t root, bool binary) const
    {
        char* bytes = nullptr;
        uint32_t length = 0;
        if (binary)
            plist_to_bin(root, &bytes, &length);
        else
            plist_to_xml(root, &bytes, &length);
        plist_free(root);
        writeFile(bundle + "/Contents/Info.plist", QByteArray(bytes, length));
        std::free(bytes);
    }

    // Writes the info dictionary with a modification time of its own, so that
    // even a rewrite of the same size within the file system's time grain
    // tells itself apart.
    void rewriteInfo(const QString& bundle, const QString& id, const QString& name)
    {
        writeInfo(bundle,
                  {{"CFBundleIdentifier", id.toUtf8().constData()}, {"CFBundleName", name.toUtf8().constData()}});
        QFile file(path(bundle + "/Contents/Info.plist"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        modified_ = modified_.addSecs(60);
        ASSERT_TRUE(file.setFileTime(modified_, QFileDevice::FileModificationTime));
    }

    void writeFile(const QString& relative, const QByteArray& bytes) const
    {
        const QString full = path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private:
    QDateTime modified_ = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
};

} // namespace

TEST(AppResolverTest, IdentifiesThisProcessByItsId)
{
    const QString exe = QCoreApplication::applicationFilePath();
    EXPECT_EQ(AppResolver::executablePath(qint32(getpid())), exe);
    const AppIdentity app = AppResolver::identify(qint32(getpid()), QStringLiteral("tester"));
    EXPECT_EQ(app.path, exe);
    EXPECT_EQ(app.key, exe);
    EXPECT_EQ(app.name, QFileInfo(exe).fileName());
    EXPECT_FALSE(app.bundleID);
    EXPECT_EQ(app.builtIn, AppResolver::isBuiltIn(exe));
}

TEST(AppResolverTest, ProcessWithoutExecutableGetsAProcKey)
{
    for (qint32 pid : {0, -1, -412}) {
        EXPECT_FALSE(AppResolver::executablePath(pid)) << pid;
        EXPECT_EQ(AppResolver::identify(pid, "weird"), (AppIdentity{"proc:weird", "weird", "", std::nullopt, false}));
    }
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>("")}) {
        const AppIdentity app = AppResolver::identify(none, "weird");
        EXPECT_EQ(app, (AppIdentity{"proc:weird", "weird", "", std::nullopt, false}));
        EXPECT_EQ(app.kindText(), "Program");
    }
}

TEST(AppResolverTest, BuiltInPrefixesAndOutermostApp)
{
    const struct {
        const char* path;
        bool builtIn;
    } builtIn[] = {
        {"/usr/sbin/mDNSResponder", true},
        {"/usr/local/bin/tool", false},
        {"/usr/local/", false},
        {"/usr", false},
        {"/Library/Apple/System/Library/x", true},
        {"/Library/Application Support/x", false},
        {"/sbin/launchd", true},
        {"/bin/sh", true},
        {"/system/x", false},
        {"/System/Volumes/Preboot/Cryptexes/App/x", true},
        {"/opt/usr/bin/x", false},
    };
    for (const auto& c : builtIn)
        EXPECT_EQ(AppResolver::isBuiltIn(c.path), c.builtIn) << c.path;

    const struct {
        const char* path;
        std::optional<QString> app;
    } apps[] = {
        {"/Applications/A.app/Contents/Frameworks/B.framework/C.app/Contents/MacOS/C", "/Applications/A.app"},
        {"/Applications/A.app", "/Applications/A.app"},
        {"/Applications/A.app/", "/Applications/A.app"},
        {"/Applications/A.APP/Contents/MacOS/A", std::nullopt},
        {"/opt/x.application/bin/x", std::nullopt},
        {"/usr/bin/curl", std::nullopt},
    };
    for (const auto& c : apps)
        EXPECT_EQ(AppResolver::outermostApp(c.path), c.app) << c.path;
}

TEST(AppResolverTest, ProgramOutsideABundleUsesItsPath)
{
    const AppIdentity app = AppResolver::identify(QString("/usr/sbin/mDNSResponder"), "ignored");
    EXPECT_EQ(app,
              (AppIdentity{"/usr/sbin/mDNSResponder", "mDNSResponder", "/usr/sbin/mDNSResponder", std::nullopt, true}));
    EXPECT_EQ(app.kindText(), "Part of macOS");
}

TEST_F(BundleTree, HelperNestedInAFrameworkCountsAsTheOutermostApp)
{
    writeInfo("Example Browser.app", {{"CFBundleIdentifier", "com.example.browser"},
                                      {"CFBundleDisplayName", "Example Browser"},
                                      {"CFBundleName", "Browser"}});
    const QString inner = "Example Browser.app/Contents/Frameworks/Engine.framework/Support/Example Renderer.app";
    writeInfo(inner, {{"CFBundleIdentifier", "com.example.renderer"}, {"CFBundleDisplayName", "Renderer"}});
    writeFile(inner + "/Contents/MacOS/Example Renderer", "#!/bin/sh\n");

    const AppIdentity app = AppResolver::identify(path(inner + "/Contents/MacOS/Example Renderer"), "Renderer");
    EXPECT_EQ(app, (AppIdentity{"com.example.browser", "Example Browser", path("Example Browser.app"),
                                QString("com.example.browser"), false}));
    EXPECT_EQ(app.kindText(), "App");
    // A bundle chosen as such is used as the app path.
    EXPECT_EQ(AppResolver::identify(path("Example Browser.app"), "x"), app);
}

TEST_F(BundleTree, NameAndIdentifierRules)
{
    plist_t numeric = plist_new_dict();
    plist_dict_set_item(numeric, "CFBundleIdentifier", plist_new_string("com.example.numeric"));
    plist_dict_set_item(numeric, "CFBundleDisplayName", plist_new_uint(7));
    plist_dict_set_item(numeric, "CFBundleName", plist_new_string("Numeric Fallback"));
    writePlist("Numeric.app", numeric, true);
    writeInfo("Binary.app", {{"CFBundleIdentifier", "com.example.binary"}, {"CFBundleName", "Binary Name"}}, true);
    writeInfo("Example.app", {{"CFBundleIdentifier", "com.example.plain"}});
    writeInfo("Empty.Name.app", {{"CFBundleDisplayName", ""}, {"CFBundleName", "Not Used"}});
    writeInfo("Star.app", {{"CFBundleIdentifier", "*"}, {"CFBundleName", "Star"}});
    writeInfo("Blank.app", {{"CFBundleIdentifier", ""}});
    writeFile("Broken.app/Contents/Info.plist", "<plist><dict><key>CFBundleIdentifier");
    ASSERT_TRUE(QDir().mkpath(path("Bare.app")));
    writeFile("Flat/My.Tool.app", "not a folder");

    const struct {
        const char* bundle;
        std::optional<QString> id;
        QString name;
    } cases[] = {
        {"Numeric.app", "com.example.numeric", "Numeric Fallback"}, // a display name that is no text
        {"Binary.app", "com.example.binary", "Binary Name"},
        {"Example.app", "com.example.plain", "Example"},
        {"Empty.Name.app", std::nullopt, ""}, // an empty display name is still the name
        {"Star.app", std::nullopt, "Star"},   // "*" may not become the any-app key
        {"Blank.app", std::nullopt, "Blank"},
        {"Broken.app", std::nullopt, "Broken"},
        {"Bare.app", std::nullopt, "Bare"},
        {"Missing.app", std::nullopt, "Missing"},
        {"Flat/My.Tool.app", std::nullopt, "My.Tool"},
    };
    for (const auto& c : cases) {
        const QString appPath = path(c.bundle);
        const AppIdentity app = AppResolver::identify(appPath + "/Contents/MacOS/bin", "fallback");
        EXPECT_EQ(app, (AppIdentity{c.id.value_or(appPath), c.name, appPath, c.id, false})) << c.bundle;
    }
}

// A bundle updated in place names its program's app anew once the wait since
// its last read is over; while its info dictionary is gone or unreadable (an
// update on its way, the bundle deleted), the app named before stays the
// program's app.
TEST_F(BundleTree, AProgramsAppFollowsItsBundlesInfoDictionary)
{
    const auto clock = TestSupport::Scoped::clock(1719914400);
    const QString program = path("Updated.app/Contents/MacOS/updated");
    const QString info = path("Updated.app/Contents/Info.plist");
    const auto app = [&](const char* id, const char* name) {
        return AppIdentity{id, name, path("Updated.app"), QString(id), false};
    };

    // First met before its bundle has an info dictionary: named from its folder.
    writeFile("Updated.app/Contents/MacOS/updated", "#!/bin/sh\n");
    const AppIdentity bare{path("Updated.app"), "Updated", path("Updated.app"), std::nullopt, false};
    EXPECT_EQ(AppResolver::identify(4242, "updated", program), bare);

    // Nothing was read before: read at once.
    rewriteInfo("Updated.app", "com.example.one", "One");
    EXPECT_EQ(AppResolver::identify(4242, "updated", program), app("com.example.one", "One"));
    // Rewritten with the same size, set apart only by its times.
    const qint64 size = QFileInfo(info).size();
    rewriteInfo("Updated.app", "com.example.two", "Two");
    ASSERT_EQ(QFileInfo(info).size(), size);
    WallClock::advance(AppResolver::rereadWait);
    EXPECT_EQ(AppResolver::identify(4243, "updated", program), app("com.example.two", "Two"));

    // Half written, then gone with its whole bundle: still the app it was.
    writeFile("Updated.app/Contents/Info.plist", "<plist><dict><key>CFBundleIdentifier");
    WallClock::advance(AppResolver::rereadWait);
    EXPECT_EQ(AppResolver::identify(4243, "updated", program), app("com.example.two", "Two"));
    ASSERT_TRUE(QDir(path("Updated.app")).removeRecursively());
    EXPECT_EQ(AppResolver::identify(4243, "updated", program), app("com.example.two", "Two"));
    rewriteInfo("Updated.app", "com.example.three", "Three");
    WallClock::advance(AppResolver::rereadWait);
    EXPECT_EQ(AppResolver::identify(4244, "updated", program), app("com.example.three", "Three"));
}

// A program that rewrites its bundle's info dictionary before every look gets
// it read once a wait, the wait doubling up to an hour while it keeps
// changing; in between, the app stays the one last read. Once the file stayed
// as read for a whole wait, its next change is read at once and the waits start
// again from a minute.
TEST_F(BundleTree, AnInfoDictionaryThatKeepsChangingIsReadOnceAWait)
{
    const double start = 1719914400;
    const auto clock = TestSupport::Scoped::clock(start);
    QList<double> reads; // seconds from the start
    int lastRead = -1;   // the version it read last
    int version = 0;
    const TestSupport::Scoped counting(AppResolver::readBundle, [&](const QString& bundle) {
        reads.append(WallClock::now() - start);
        lastRead = version;
        return AppBundle::open(bundle);
    });
    const QString program = path("Busy.app/Contents/MacOS/busy");
    const auto rewrite = [&] {
        ++version;
        rewriteInfo("Busy.app", QStringLiteral("com.example.v%1").arg(version), "Busy");
    };
    const auto look = [&] {
        const AppIdentity app = AppResolver::identify(5151, "busy", program);
        EXPECT_EQ(app.bundleID, QStringLiteral("com.example.v%1").arg(lastRead)) << WallClock::now() - start;
    };

    // A look every 30 s for just over three hours, each after a rewrite.
    for (int i = 0; i <= 367; ++i) {
        rewrite();
        look();
        WallClock::advance(30);
    }
    EXPECT_EQ(reads, (QList<double>{0, 60, 180, 420, 900, 1860, 3780, 7380, 10980}));

    // Left alone: its last version is read once the wait is over, and after
    // another hour as read, a change is read at once.
    WallClock::setFixed(start + 10980 + 3600);
    look();
    WallClock::advance(3600);
    look();
    rewrite();
    look();
    for (int i = 0; i < 6; ++i) {
        WallClock::advance(10);
        rewrite();
        look();
    }
    EXPECT_EQ(reads, (QList<double>{0, 60, 180, 420, 900, 1860, 3780, 7380, 10980, 14580, 18180, 18240}));
}

// Every program of a bundle, and a process whose executable lies in it, is
// named from the same read and waits on the same clock. A clock set back does
// not hold a change back. Past 5000 bundles, the kept apps are let go.
TEST_F(BundleTree, ProgramsOfOneBundleShareItsReads)
{
    const auto clock = TestSupport::Scoped::clock(1719914400);
    int reads = 0;
    const TestSupport::Scoped counting(AppResolver::readBundle, [&](const QString& bundle) {
        ++reads;
        return AppBundle::open(bundle);
    });
    rewriteInfo("Suite.app", "com.example.suite", "Suite");
    // As the kernel names a running program's executable.
    const QString bundle = QFileInfo(path("Suite.app")).canonicalFilePath();
    const QString sleeper = bundle + "/Contents/MacOS/sleeper";
    ASSERT_TRUE(QDir().mkpath(bundle + "/Contents/MacOS"));
    ASSERT_TRUE(QFile::copy("/bin/sleep", sleeper));
    ASSERT_TRUE(QFile::setPermissions(sleeper, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QStringList programs{bundle + "/Contents/MacOS/suite", bundle + "/Contents/MacOS/agent",
                               bundle + "/Contents/Frameworks/Kit.framework/Helpers/Helper.app/Contents/MacOS/helper"};
    const auto app = [&](const char* id) { return AppIdentity{id, "Suite", bundle, QString(id), false}; };
    const auto expectAll = [&](const char* id, int expectedReads) {
        for (qsizetype i = 0; i < programs.size(); ++i)
            EXPECT_EQ(AppResolver::identify(qint32(6000 + i), "suite", programs[i]), app(id))
                << programs[i].toStdString();
        EXPECT_EQ(reads, expectedReads) << id;
    };

    expectAll("com.example.suite", 1);
    QProcess child;
    child.start(sleeper, {"30"});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_EQ(AppResolver::identify(qint32(child.processId()), "sleeper"), app("com.example.suite"));
    EXPECT_EQ(reads, 1);
    child.kill();
    child.waitForFinished();

    rewriteInfo("Suite.app", "com.example.two", "Suite");
    expectAll("com.example.suite", 1);
    WallClock::advance(AppResolver::rereadWait);
    expectAll("com.example.two", 2);

    // Set back an hour: the time before the last read counts as the wait
    // over, and the next wait runs from the read then.
    rewriteInfo("Suite.app", "com.example.three", "Suite");
    WallClock::advance(-3600);
    expectAll("com.example.three", 3);
    rewriteInfo("Suite.app", "com.example.four", "Suite");
    WallClock::advance(AppResolver::rereadWait - 1);
    expectAll("com.example.three", 3);

    // 5001 other bundles (none of them there) empty the cache once: the
    // bundle is then met anew and read at once.
    for (int i = 0; i < 5001; ++i)
        AppResolver::identify(7000, "x", path(QStringLiteral("Gone%1.app/Contents/MacOS/x").arg(i)));
    reads = 0;
    expectAll("com.example.four", 1);
}

TEST(AppResolverTest, CacheKeepsFirstAnswerUntilItOverflows)
{
    QProcess child;
    child.start("/bin/sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    const auto pid = qint32(child.processId());
    const AppIdentity live = AppResolver::identify(pid, "sleep");
    ASSERT_NE(live.key, "proc:sleep");
    child.kill();
    child.waitForFinished();

    // The process is gone, but its key still answers from the cache.
    EXPECT_EQ(AppResolver::identify(pid, "sleep"), live);
    // 5001 new keys pass the limit once, which empties the cache.
    for (int i = 0; i < 5001; ++i)
        AppResolver::identify(0, QString::number(i));
    EXPECT_EQ(AppResolver::identify(pid, "sleep").key, "proc:sleep");
}

TEST(AppResolverTest, CacheIsSafeAcrossThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 3000; ++i)
                EXPECT_EQ(AppResolver::identify(-(i % 700), "shared").key, "proc:shared");
        });
    for (auto& t : threads)
        t.join();
}

TEST(AppIdentityTest, KeyedEncodingRoundTrips)
{
    const AppIdentity app{"com.example.mail", "Mail", "/Applications/Mail.app", QString("com.example.mail"), false};
    const AppIdentity tool{"/usr/bin/curl", "curl", "/usr/bin/curl", std::nullopt, true};
    EXPECT_EQ(AppIdentity::fromJson(app.toJson()), app);
    EXPECT_EQ(AppIdentity::fromJson(tool.toJson()), tool);
    EXPECT_FALSE(tool.toJson().contains("bundleID"));
    EXPECT_NE(qHash(app), qHash(tool));

    QJsonObject nullID = tool.toJson();
    nullID.insert("bundleID", QJsonValue::Null);
    EXPECT_EQ(AppIdentity::fromJson(nullID), tool);
    for (const char* key : {"key", "name", "path", "builtIn"}) {
        QJsonObject missing = app.toJson();
        missing.remove(key);
        EXPECT_FALSE(AppIdentity::fromJson(missing)) << key;
    }
    QJsonObject wrong = app.toJson();
    wrong.insert("bundleID", 3);
    EXPECT_FALSE(AppIdentity::fromJson(wrong));
}
