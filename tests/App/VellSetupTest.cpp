/*
 * Tests how VellSetup opens the database. A healthy file opens with no message. A file that cannot
 * be opened is left as it is, and a recovery database named for the day of the given time opens in
 * the data folder with a message saying so. When that recovery fails too, no store opens.
 * openStore does the same from PM_DB_PATH, sets the shared store, and posts the message to the
 * shared AppModel after the event loop turns.
 */
#include "App/VellSetup.h"
#include "App/AppModel.h"
#include "Base/VellInfo.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// On failure, ASSERT_TRUE returns from this helper only, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Builds the expected message: the reason in parentheses, the untouched path, then the outcome
// sentence.
QString failure(const QString& error, const QString& path, const QString& outcome)
{
    return "Your Portmoor database could not be opened (" + error + "). It was left untouched at " + path + ". " +
           outcome;
}

const double now = 1'790'000'000; // 2026-09-21 in Amsterdam
// 8192 bytes that are not a SQLite file, used to check that the original file is never rewritten.
const QByteArray junk(8192, 'j');

} // namespace

// No recovery is needed, so the data folder is never created.
TEST(VellSetup, AHealthyDatabaseOpensWithoutAMessage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Portmoor.sqlite");
    const VellSetup::Opening opening = VellSetup::open(path, dir.filePath("data"), now);
    ASSERT_TRUE(opening.store);
    EXPECT_EQ(opening.store->url(), path);
    EXPECT_EQ(opening.message, std::nullopt);
    EXPECT_FALSE(QDir(dir.filePath("data")).exists());
}

// Both a non-database file and a path that cannot be created end in the same recovery database.
// The folder listing shows that nothing, such as a journal file, was made beside the unreadable
// file.
TEST(VellSetup, ADatabaseThatCannotBeOpenedIsLeftAloneAndTheDaysRecoveryDatabaseOpens)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString garbage = dir.filePath("garbage.sqlite");
    writeFile(garbage, junk);
    // A folder cannot be made below a regular file, whoever runs the test.
    const QString unreachable = garbage + "/folder/Portmoor.sqlite";

    for (const QString& configured : {garbage, unreachable}) {
        const VellSetup::Opening opening = VellSetup::open(configured, data, now);
        ASSERT_TRUE(opening.store) << configured.toStdString();
        EXPECT_EQ(opening.store->url(), data + "/Portmoor (opened 2026-09-21).sqlite");
        ASSERT_TRUE(opening.message);
        EXPECT_TRUE(opening.message->startsWith("Your Portmoor database could not be opened ("));
        EXPECT_TRUE(opening.message->endsWith("). It was left untouched at " + configured +
                                              ". A new database was opened instead."))
            << opening.message->toStdString();
    }
    EXPECT_EQ(TestSupport::readFile(garbage), junk);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"garbage.sqlite"});
}

// The recovery name depends only on the day: an hour later reopens the same file with its meta
// value, while a day later opens a different one.
TEST(VellSetup, TheSameDaysRecoveryDatabaseIsOpenedAgainWithWhatItHolds)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath("garbage.sqlite");
    writeFile(garbage, junk);
    VellSetup::open(garbage, dir.path(), now).store->setMeta("kept", "yes");
    EXPECT_EQ(VellSetup::open(garbage, dir.path(), now + 3600).store->meta("kept"), "yes");
    EXPECT_NE(VellSetup::open(garbage, dir.path(), now + 86400).store->meta("kept"), "yes");
}

// The recovery folder would lie below a regular file, so it cannot be made and no store opens.
TEST(VellSetup, WhenTheRecoveryDatabaseFailsTooNoStoreIsOpenAndTheUserIsToldSo)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath("garbage.sqlite");
    writeFile(garbage, junk);
    const VellSetup::Opening opening = VellSetup::open(garbage, garbage + "/data", now);
    EXPECT_FALSE(opening.store);
    ASSERT_TRUE(opening.message);
    EXPECT_TRUE(opening.message->endsWith("It was left untouched at " + garbage +
                                          ". A new database could not be opened either, so nothing is being recorded."))
        << opening.message->toStdString();
    EXPECT_EQ(TestSupport::readFile(garbage), junk);
}

// The clock is pinned so that the recovery file's name is known. openStore sets VellStore::shared
// itself.
TEST(VellSetup, OpenStoreRecoversFromACorruptDatabaseAtTheConfiguredPath)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath("corrupt.sqlite");
    writeFile(garbage, junk);
    const auto clock = TestSupport::Scoped::clock(TestSupport::noon);
    {
        // PM_DB_PATH is set only around the call, and restored when the scope ends.
        const auto path = TestSupport::Scoped::env("PM_DB_PATH", garbage.toUtf8());
        VellSetup::openStore();
    }

    const auto store = VellStore::shared();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->url(), QDir(VellInfo::dataFolder()).filePath("Portmoor (opened 2024-07-02).sqlite"));
    EXPECT_EQ(TestSupport::readFile(garbage), junk);

    // The banner is set once the event loop turns, naming SQLite's reason.
    QCoreApplication::processEvents();
    const auto message = AppModel::shared().message();
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, failure("The database reported a problem: file is not a database", garbage,
                                "A new database was opened instead."));
    // Clears the shared store and message so that later tests start clean.
    VellStore::setShared(nullptr);
    AppModel::shared().setMessage(std::nullopt);
}

// Decoded, the bytes 0xFF name "seed\uFFFD.sqlite": a file beside the user's
// own that opening it by that name would create and fill.
TEST(VellSetup, APathThatIsNoTextIsRefusedAndTheDaysRecoveryDatabaseOpens)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path()) + "/seed\xff.sqlite";
    const QByteArray content = "the user's own database, in whatever state";
    {
        // Written with stdio from the raw bytes, since the byte that is not valid text must reach
        // the file name unchanged.
        std::FILE* file = std::fopen(path.constData(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(content.constData(), 1, size_t(content.size()), file);
        std::fclose(file);
    }
    const auto clock = TestSupport::Scoped::clock(TestSupport::noon);
    {
        const auto variable = TestSupport::Scoped::env("PM_DB_PATH", path);
        // The loss is reported only while the variable holds that path.
        EXPECT_TRUE(VellInfo::databasePathIsLossy());
        VellSetup::openStore();
    }
    EXPECT_FALSE(VellInfo::databasePathIsLossy());

    const auto store = VellStore::shared();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->url(), QDir(VellInfo::dataFolder()).filePath("Portmoor (opened 2024-07-02).sqlite"));
    // The user's file is as it was and nothing was made beside it.
    // (Listed as bytes: Qt leaves out a name that is no text.)
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(QFile::encodeName(dir.path()).toStdString()))
        names.push_back(entry.path().filename().string());
    // Exactly one entry, the user's file under its original bytes.
    EXPECT_EQ(names, std::vector<std::string>{"seed\xff.sqlite"});
    std::FILE* file = std::fopen(path.constData(), "rb");
    ASSERT_NE(file, nullptr);
    char read[64] = {};
    const size_t size = std::fread(read, 1, sizeof read, file);
    std::fclose(file);
    EXPECT_EQ(QByteArray(read, qsizetype(size)), content);
    std::filesystem::remove(path.toStdString());

    QCoreApplication::processEvents();
    const auto message = AppModel::shared().message();
    ASSERT_TRUE(message);
    // The message shows the path with a replacement character where the byte could not be read.
    EXPECT_EQ(*message,
              failure("the path in PM_DB_PATH is not valid text, so it would name another file",
                      dir.path() + QString::fromUtf8("/seed\uFFFD.sqlite"), "A new database was opened instead."));
    VellStore::setShared(nullptr);
    AppModel::shared().setMessage(std::nullopt);
}
