#include "Platform/PropertyList.h"

#include <QDateTime>
#include <gtest/gtest.h>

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
