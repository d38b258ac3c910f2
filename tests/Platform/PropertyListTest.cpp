#include "Platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(PropertyListTest, ReadsXmlDictionaries)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.example.mail</string>
  <key>AutomaticCheckEnabled</key><true/>
  <key>Count</key><integer>3</integer>
  <key>List</key><array><real>1.5</real><string>x</string></array>
</dict></plist>)";
    const auto v = PropertyList::parse(xml);
    ASSERT_TRUE(v.has_value());
    const QVariantMap m = v->toMap();
    EXPECT_EQ(m.value("CFBundleIdentifier").toString(), "com.example.mail");
    EXPECT_EQ(m.value("AutomaticCheckEnabled").typeId(), QMetaType::Bool);
    EXPECT_TRUE(m.value("AutomaticCheckEnabled").toBool());
    EXPECT_EQ(m.value("Count").toLongLong(), 3);
    EXPECT_EQ(m.value("List").toList().size(), 2);
}

TEST(PropertyListTest, RefusesWhatIsNotAPropertyList)
{
    for (const QByteArray& junk : {QByteArray(), QByteArray("hello"), QByteArray("bplist00\xff\xff", 10),
                                   QByteArray("<plist><dict><key>a</key>")})
        EXPECT_FALSE(PropertyList::parse(junk).has_value());
    EXPECT_FALSE(PropertyList::readFile("/nonexistent/Info.plist").has_value());
}

// A named pipe where a preference file belongs would hold its reader until
// someone wrote to it, and the Security Check would never end: only regular
// files are read, and anything else is refused at once.
TEST(PropertyListTest, ReadsOnlyRegularFiles)
{
    QTemporaryDir dir;
    const QString plist = dir.filePath("Info.plist");
    {
        QFile f(plist);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>A</key><true/></dict></plist>)");
    }
    const QString link = dir.filePath("link.plist");
    ASSERT_TRUE(QFile::link(plist, link));
    for (const QString& path : {plist, link})
        EXPECT_EQ(PropertyList::readFile(path), QVariant(QVariantMap{{"A", true}})) << path.toStdString();

    const QString fifo = dir.filePath("pipe.plist");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto reading = std::async(std::launch::async, [fifo] { return PropertyList::readFile(fifo); });
    // The deadline only keeps a blocked read from hanging the suite; a sound
    // one returns at once.
    if (reading.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
        ADD_FAILURE() << "reading a named pipe blocked";
        // A writer that comes and goes lets the blocked open return.
        while (reading.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }
    EXPECT_EQ(reading.get(), std::nullopt);
    for (const QString& path : {dir.path(), QStringLiteral("/dev/zero")})
        EXPECT_EQ(PropertyList::readFile(path), std::nullopt) << path.toStdString();
}
