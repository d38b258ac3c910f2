#include "Platform/PropertyList.h"

#include "BinaryPlists.h"
#include "XmlPlists.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <limits>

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

// Every form a property-list writer uses: entities and character references,
// CDATA, comments, data over several lines, dates, hexadecimal and negative
// numbers, empty containers.
TEST(PropertyListTest, ReadsEveryXmlForm)
{
    const auto v = PropertyList::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- written by hand -->
<dict>
  <key>Name</key><string>Mail &amp; more &#x2709; &lt;&#65;&gt;</string>
  <key>Note</key><string><![CDATA[<not a tag>]]> and <!-- inside --> text</string>
  <key>Empty</key><string/>
  <key>Hex</key><integer>0x1F</integer>
  <key>Negative</key><integer>-42</integer>
  <key>Huge</key><integer>18446744073709551615</integer>
  <key>Scale</key><real>-1.5e3</real>
  <key>When</key><date>2024-07-02T10:00:00Z</date>
  <key>Blob</key><data>
    AAH+
    /w==
  </data>
  <key>Off</key><false/>
  <key>Lists</key><array><dict/><array/><true/></array>
</dict>
</plist>)");
    ASSERT_TRUE(v.has_value());
    const QVariantMap expected{{"Name", QStringLiteral("Mail & more \u2709 <A>")},
                               {"Note", "<not a tag> and  text"},
                               {"Empty", ""},
                               {"Hex", qint64(31)},
                               {"Negative", qint64(-42)},
                               {"Huge", quint64(18446744073709551615ULL)},
                               {"Scale", -1500.0},
                               {"When", QDateTime::fromSecsSinceEpoch(1719914400, QTimeZone::utc())},
                               {"Blob", QByteArray::fromHex("0001feff")},
                               {"Off", false},
                               {"Lists", QVariantList{QVariantMap(), QVariantList(), true}}};
    EXPECT_EQ(*v, QVariant(expected));
}

// Qt's reader compares each attribute of an element with every one before
// it, and each start tag with every attribute a DTD declares: a 1 MiB file of
// either took it a minute. A property list has no attribute but `version` on
// <plist> and no DTD of its own, and is written in UTF-8; markup beyond that
// is refused before Qt sees it, while what only looks like it (inside a
// comment, a CDATA section, a processing instruction) still reads.
TEST(PropertyListTest, RefusesMarkupAPropertyListDoesNotHave)
{
    const auto ebcdic = [] {
        QStringEncoder encoder("IBM037");
        return QByteArray(R"(<?xml version="1.0" encoding="IBM037"?>)") +
               QByteArray(encoder(u"<plist><true/></plist>"));
    };
    const auto utf16 = [] {
        const QString text = R"(<?xml version="1.0" encoding="UTF-16"?><plist><true/></plist>)";
        return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } refused[] = {
        {"attributes on <plist>, 1 MiB", XmlPlists::attributes(1024 * 1024)},
        {"<!ATTLIST> declarations and elements, 1 MiB", XmlPlists::attributeDeclarations(1024 * 1024)},
        {"an attribute on <dict>", "<plist><dict a=\"1\"/></plist>"},
        {"a second attribute on <plist>", "<plist version=\"1.0\" b=\"2\"><true/></plist>"},
        {"a namespace", "<plist xmlns=\"urn:x\"><true/></plist>"},
        {"an empty internal subset", "<!DOCTYPE plist []><plist><true/></plist>"},
        {"an element declaration", "<!DOCTYPE plist [<!ELEMENT plist ANY>]><plist><true/></plist>"},
        {"an attribute declaration outside a DTD", "<!ATTLIST true a CDATA \"x\"><plist><true/></plist>"},
        {"UTF-16", utf16()},
        {"EBCDIC", ebcdic()},
        {"bytes that are not UTF-8", "<plist><string>caf\xE9</string></plist>"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(PropertyList::parse(c.bytes), std::nullopt) << c.what;

    const struct {
        const char* what;
        QByteArray bytes;
        QVariant value;
    } read[] = {
        {"a byte-order mark and a declaration",
         "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone=\"no\" ?>\n<plist version='1.0' ><true/></plist>",
         true},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>caf\xE9</string></plist>",
         QStringLiteral("caf\u00e9")},
        {"a document type with a system identifier",
         "<!DOCTYPE plist SYSTEM \"PropertyList-1.0.dtd\"><plist><true/></plist>", true},
        {"tags in a comment", "<plist><!-- <dict a=\"1\" b=\"2\"> --><true/></plist>", true},
        {"a comment that starts with a dash", "<plist><!---> <dict a=\"1\" b=\"2\"/> --><true/></plist>", true},
        {"a declaration in a CDATA section", "<plist><string><![CDATA[<!ATTLIST x>]]></string></plist>",
         "<!ATTLIST x>"},
        {"attributes in a processing instruction", "<plist><?writer a=\"1\" b=\"2\"?><true/></plist>", true},
        {"references in text", "<plist><string>&lt;dict a=&quot;1&quot;&#62;</string></plist>", "<dict a=\"1\">"},
    };
    for (const auto& c : read)
        EXPECT_EQ(PropertyList::parse(c.bytes), c.value) << c.what;
}

// A binary file holds integers of up to eight bytes as signed numbers and
// one of sixteen bytes as unsigned: each reads as the same file in XML does.
TEST(PropertyListTest, ReadsIntegersWithTheirSignInBothForms)
{
    using BinaryPlists::Writer;
    const auto binary = [](const QByteArray& object) {
        Writer w;
        return w.finish(w.add(object));
    };
    const auto eight = [&](quint64 bits) { return binary(QByteArray(1, '\x13') + Writer::bigEndian(bits, 8)); };
    const auto sixteen = [&](quint64 low) {
        return binary(QByteArray(1, '\x14') + QByteArray(8, '\0') + Writer::bigEndian(low, 8));
    };
    const qint64 min = std::numeric_limits<qint64>::min(), max = std::numeric_limits<qint64>::max();
    const struct {
        QByteArray binary;
        const char* xml;
        QVariant value;
    } cases[] = {
        {eight(quint64(-1)), "-1", qint64(-1)},
        {eight(quint64(min)), "-9223372036854775808", min},
        {eight(quint64(max)), "9223372036854775807", max},
        {binary("\x10\xFF"), "255", qint64(255)},
        {binary(QByteArray("\x12\xFF\xFF\xFF\xFF")), "4294967295", qint64(4294967295)},
        {sixteen(quint64(1) << 63), "9223372036854775808", quint64(1) << 63},
        {sixteen(~quint64(0)), "18446744073709551615", ~quint64(0)},
    };
    for (const auto& c : cases) {
        for (const QByteArray& bytes : {c.binary, "<plist><integer>" + QByteArray(c.xml) + "</integer></plist>"}) {
            const auto v = PropertyList::parse(bytes);
            ASSERT_TRUE(v.has_value()) << c.xml;
            EXPECT_EQ(v->typeId(), c.value.typeId()) << c.xml << (bytes.startsWith("bplist") ? " binary" : " XML");
            EXPECT_EQ(*v, c.value) << c.xml << (bytes.startsWith("bplist") ? " binary" : " XML");
        }
    }
}

TEST(PropertyListTest, RefusesWhatIsNotAPropertyList)
{
    for (const QByteArray& junk :
         {QByteArray(), QByteArray("hello"), QByteArray("bplist00\xff\xff", 10),
          QByteArray("<plist><dict><key>a</key>"),
          // Not whole, or more than one value.
          QByteArray("<plist><dict><key>a</key></dict></plist>"), QByteArray("<plist><dict><true/></dict></plist>"),
          QByteArray("<plist><true/><false/></plist>"), QByteArray("<plist/>"),
          QByteArray("<plist><array><key>a</key></array></plist>"),
          // Not a property-list element or value.
          QByteArray("<plist><set/></plist>"), QByteArray("<plist><integer>12abc</integer></plist>"),
          QByteArray("<plist><true>yes</true></plist>"), QByteArray("<plist><string><b/></string></plist>"),
          QByteArray("<plist><data>!!</data></plist>"), QByteArray("<plist><date>yesterday</date></plist>"),
          QByteArray("<plist>text<true/></plist>"),
          // Entities of its own: a few bytes could stand for many.
          QByteArray("<!DOCTYPE plist [<!ENTITY a \"aaaaaaaa\">]><plist><string>&a;&a;</string></plist>")})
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

namespace {

using BinaryPlists::Writer;

// Values as the limits count them: each dictionary key is one too.
qint64 valueCount(const QVariant& v)
{
    qint64 n = 1;
    if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = v.toMap();
        for (const QVariant& item : map)
            n += 1 + valueCount(item);
    } else if (v.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : v.toList())
            n += valueCount(item);
    }
    return n;
}

// How far the process's resident memory rose above where it stood while
// `work` ran, in KiB: the kernel's high-water mark is reset first.
qint64 peakGrowthKiB(const std::function<void()>& work)
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
        ADD_FAILURE() << "cannot reset the resident high-water mark";
        return -1;
    }
    reset.close();
    const qint64 before = TestSupport::statusKiB("VmRSS");
    work();
    return TestSupport::statusKiB("VmHWM") - before;
}

QByteArray xmlWithValues(qint64 n)
{
    QByteArray xml = "<plist><array>";
    for (qint64 i = 1; i < n; ++i)
        xml += "<true/>";
    return xml + "</array></plist>";
}

// A value inside `depth` arrays.
QByteArray nested(int depth, bool binary)
{
    if (!binary)
        return "<plist>" + QByteArray("<array>").repeated(depth) + "<true/>" + QByteArray("</array>").repeated(depth) +
               "</plist>";
    Writer w(4);
    int inner = w.boolean(true);
    for (int i = 0; i < depth; ++i)
        inner = w.array({inner});
    return w.finish(inner);
}

// Real forms of the preference files the Security Check reads, as a Mac keeps
// them: dates, data and nested lists beside the settings it looks at.
QVariantMap softwareUpdatePreferences()
{
    QVariantList recommended;
    for (const char* product : {"MSU_UPDATE_23F79_patch_14.5", "BrowserUpdate17.5", "SecurityPayloads-132"}) {
        recommended.append(QVariantMap{{"Display Name", QString("Update %1").arg(product)},
                                       {"Display Version", "14.5"},
                                       {"Identifier", QString(product)},
                                       {"MobileSoftwareUpdate", true},
                                       {"Product Key", QString(product)}});
    }
    const QDateTime checked = QDateTime::fromSecsSinceEpoch(1719914400, QTimeZone::utc());
    return {{"AutomaticCheckEnabled", true},
            {"AutomaticDownload", qint64(1)},
            {"AutomaticallyInstallMacOSUpdates", qint64(0)},
            {"CriticalUpdateInstall", qint64(1)},
            {"LastAttemptSystemVersion", "14.5 (23F79)"},
            {"LastBackgroundSuccessfulDate", checked},
            {"LastFullSuccessfulDate", checked},
            {"LastRecommendedUpdatesAvailable", qint64(3)},
            {"LastResultCode", qint64(2)},
            {"LastSessionSuccessful", true},
            {"LastUpdatesAvailable", qint64(3)},
            {"PrimaryLanguages", QVariantList{"en-GB", "nl", "de"}},
            {"RecommendedUpdates", recommended},
            {"SkipLocalCDN", false}};
}

QVariantMap natPreferences()
{
    return {{"NAT", QVariantMap{{"AirPort", QVariantMap{{"40BitEncrypt", qint64(1)},
                                                        {"Channel", qint64(0)},
                                                        {"Enabled", qint64(0)},
                                                        {"NetworkName", "Home ☕"},
                                                        {"NetworkPassword", QByteArray::fromHex("00a1ff10")}}},
                                {"Enabled", qint64(1)},
                                {"NatPortMapDisabled", false},
                                {"PrimaryInterface", QVariantMap{{"Device", "en0"},
                                                                 {"Enabled", qint64(0)},
                                                                 {"HardwareKey", ""},
                                                                 {"PrimaryUserReadable", "Ethernet"}}},
                                {"PrimaryService", "8B9A2A3D-7C0E-4D36-9F6E-1C3B8D6F2E41"},
                                {"SharingDevices", QVariantList{"en5", "bridge100"}}}}};
}

} // namespace

// Everything a real program or preference file holds reads, in both forms,
// and so does anything up to the limits; one value or byte past them is
// refused whatever the form.
TEST(PropertyListTest, ReadsWhatStaysWithinTheLimits)
{
    const auto info = PropertyList::parse(TestSupport::readFile(TestSupport::sourcePath("tests/Platform/Info.plist")));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->toMap().value("CFBundleIdentifier"), "com.example.mail");
    EXPECT_EQ(valueCount(*info), 306);
    QList<QVariant> real{*info, softwareUpdatePreferences(), natPreferences()};
    for (const char* set : {"good", "bad"}) {
        for (const char* name : {"softwareUpdate", "appStore", "nat"}) {
            const auto sample = PropertyList::parse(TestSupport::readFile(
                TestSupport::sourcePath(QString("src/SelfTest/Samples/Security/%1/%2.plist").arg(set, name))));
            ASSERT_TRUE(sample.has_value()) << set << '/' << name;
            real.append(*sample);
        }
    }
    for (const QVariant& value : real) {
        const QByteArray binary = BinaryPlists::encode(value);
        EXPECT_EQ(PropertyList::parse(binary), value) << binary.toHex().left(80).constData();
    }

    const QByteArray text(PropertyList::maxTextBytes / 16, 'x');
    const auto manyTexts = [&](int copies) {
        Writer w;
        const int s = w.ascii(text);
        return w.finish(w.array(QList<int>(copies, s)));
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        bool reads;
    };
    const Case cases[] = {
        {"binary, as many values as allowed", BinaryPlists::withValues(PropertyList::maxValues), true},
        {"binary, one value more", BinaryPlists::withValues(PropertyList::maxValues + 1), false},
        {"XML, as many values as allowed", xmlWithValues(PropertyList::maxValues), true},
        {"XML, one value more", xmlWithValues(PropertyList::maxValues + 1), false},
        {"binary, as much text as allowed", manyTexts(16), true},
        {"binary, one copy more", manyTexts(17), false},
        {"binary, as deep as allowed", nested(PropertyList::maxDepth, true), true},
        {"binary, one level deeper", nested(PropertyList::maxDepth + 1, true), false},
        {"XML, as deep as allowed", nested(PropertyList::maxDepth, false), true},
        {"XML, one level deeper", nested(PropertyList::maxDepth + 1, false), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PropertyList::parse(c.bytes).has_value(), c.reads) << c.what;
    const auto most = PropertyList::parse(BinaryPlists::withValues(PropertyList::maxValues));
    ASSERT_TRUE(most.has_value());
    EXPECT_EQ(valueCount(*most), PropertyList::maxValues);
}

// A program can put a few hundred bytes where its bundle's info dictionary
// belongs that refer to the same arrays over and over: read as copies they
// would be billions of values, gigabytes the monitor would keep. They are
// refused before anything is built.
TEST(PropertyListTest, RefusesFilesThatMultiplyWhatTheyHold)
{
    QTemporaryDir dir;
    // 4 KiB of text in 2^13 places: within the limit of values, not of text.
    Writer texts;
    int below = texts.ascii(QByteArray(4096, 'x'));
    for (int i = 0; i < 13; ++i)
        below = texts.array({below, below});
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"2^23 values", BinaryPlists::doublingInfo(22)},
        {"2^30 values", BinaryPlists::doublingInfo(29)},
        {"32 MiB of text", texts.finish(below)},
    };
    for (const auto& c : cases) {
        EXPECT_LE(c.bytes.size(), 4096 + 300) << c.what;
        const QString path = dir.filePath("Info.plist");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        bool parsed = true, read = true;
        const qint64 growth = peakGrowthKiB([&] {
            parsed = PropertyList::parse(c.bytes).has_value();
            read = PropertyList::readFile(path, 1024 * 1024).has_value();
        });
        EXPECT_FALSE(parsed) << c.what;
        EXPECT_FALSE(read) << c.what;
        EXPECT_LT(growth, 10 * 1024) << c.what << ": resident memory grew by " << growth << " KiB";
    }
    for (const int levels : {22, 29})
        EXPECT_TRUE(BinaryPlists::doublingInfo(levels).size() >= 150 &&
                    BinaryPlists::doublingInfo(levels).size() <= 300)
            << BinaryPlists::doublingInfo(levels).size();
}

// References that lead back up the tree or out of the file, and nesting far
// past the limit in either form, are refused without crashing: libplist
// recurses for each level when it reads a binary file and when it frees what it
// read from either form.
TEST(PropertyListTest, RefusesBrokenReferencesAndDeepNesting)
{
    const auto selfLoop = [] {
        Writer w;
        const int a = w.array({});
        w.replace(a, w.arrayObject({a}));
        return w.finish(a);
    };
    const auto loopBelowShared = [] {
        // The loop lies under an array referred to twice.
        Writer w;
        const int a = w.array({});
        const int b = w.array({a});
        w.replace(a, w.arrayObject({w.boolean(true), b}));
        return w.finish(w.array({b, b}));
    };
    const auto badReference = [] {
        Writer w;
        const int leaf = w.boolean(true);
        return w.finish(w.array({leaf, 7}));
    };
    const auto badOffset = [] {
        Writer w;
        return w.finish(w.array({w.boolean(true)}), 40);
    };
    const auto badCount = [] {
        // Claims 14 references where the file holds two before its table.
        Writer w;
        const int leaf = w.boolean(true);
        const int a = w.add(QByteArray(1, char(0xAE)) + QByteArray(2, char(leaf)));
        return w.finish(a);
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"an array holding itself", selfLoop()},
        {"a loop below a shared array", loopBelowShared()},
        {"a reference past the last object", badReference()},
        {"an offset past the objects", badOffset()},
        {"a count past the table", badCount()},
        {"100,000 arrays deep, binary", nested(100000, true)},
        {"1,000,000 arrays deep, XML", nested(1000000, false)},
        {"1,000,000 arrays deep, XML, never closed", "<plist>" + QByteArray("<array>").repeated(1000000)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(PropertyList::parse(c.bytes).has_value()) << c.what;
}

// libplist keeps a text with a NUL character but stops the program (an
// assertion) when its copying getters meet one: a binary file's texts are read
// up to the NUL as libplist would give them, and a binary file with such a key
// is refused. XML cannot hold a NUL: such a document is not read.
TEST(PropertyListTest, ReadsTextsWithANulCharacterWithoutStopping)
{
    static const char xml[] = "<plist><dict><key>CFBundleName</key><string>\0Bomb</string>"
                              "<key>CFBundleIdentifier</key><string>com.example.a</string></dict></plist>";
    EXPECT_EQ(PropertyList::parse(QByteArray(xml, sizeof xml - 1)), std::nullopt);

    const QByteArray units = QByteArray::fromHex("0042006f0000006d0062"); // "Bo", NUL, "mb"
    Writer value;
    const int name = value.utf16(units);
    EXPECT_EQ(PropertyList::parse(value.finish(value.dict({{value.ascii("CFBundleName"), name}}))),
              QVariant(QVariantMap{{"CFBundleName", "Bo"}}));

    Writer key;
    EXPECT_EQ(PropertyList::parse(key.finish(key.dict({{key.utf16(units), key.boolean(true)}}))), std::nullopt);
}
