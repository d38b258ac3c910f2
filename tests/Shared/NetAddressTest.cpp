/*
 * Checks the address parser and the code built on it. IPAddress::parse turns text into a 4- or
 * 16-byte address or into nothing, and text() prints it back in one fixed form. kind() files each
 * address under one AddressKind, and IPNetwork::parse with contains() matches addresses against
 * prefix ranges. Each test walks a table of inputs and streams the failing input into the message,
 * so one bad row does not hide the rest. An IPv4-mapped IPv6 input is expected to come out as the
 * plain 4-byte address in equality, hashing, classification and range matching.
 */
#include "Shared/NetAddress.h"

#include <gtest/gtest.h>

namespace {

IPAddress addr(const char* text)
{
    const auto a = IPAddress::parse(QString::fromUtf8(text));
    EXPECT_TRUE(a.has_value()) << text;
    return a.value_or(*IPAddress::parse(u"0.0.0.0"));
}

} // namespace

TEST(NetAddressTest, ParsesAndPrintsAccepted)
{
    // Each row gives the input, the expected printed form and the expected byte count: 4 for IPv4,
    // 16 for IPv6. Brackets and a %zone suffix are dropped and never printed. A mapped form such
    // as ::ffff:cb00:71c8 collapses to 4 bytes (0xcb=203, 0x00=0, 0x71=113, 0xc8=200). By contrast
    // ::102:304 keeps 16 bytes and only prints its last 32 bits dotted, and ::fffe: is not the
    // mapped prefix, so it stays hex.
    const struct {
        const char* in;
        const char* text;
        size_t bytes;
    } cases[] = {
        {"192.0.2.10", "192.0.2.10", 4},
        {" \t192.0.2.10\t ", "192.0.2.10", 4},
        {"\u00a0192.0.2.10\u2003", "192.0.2.10", 4}, // Unicode spaces trim too
        {"0.0.0.0", "0.0.0.0", 4},
        {"255.255.255.255", "255.255.255.255", 4},
        {"[2001:db8::1]", "2001:db8::1", 16},
        {"2001:0db8:0000::0001", "2001:db8::1", 16},
        {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1", 16},    // first longest run is shortened
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1", 16}, // a single zero group stays
        {"fe80::1%en0", "fe80::1", 16},
        {"[fe80::1%utun3]", "fe80::1", 16},
        {"192.0.2.1%en0", "192.0.2.1", 4},
        {"::ffff:203.0.113.200", "203.0.113.200", 4},
        {"::ffff:cb00:71c8", "203.0.113.200", 4},
        {"[::ffff:10.0.0.1]", "10.0.0.1", 4},
        {"::", "::", 16},
        {"::1", "::1", 16},
        {"::102:304", "::1.2.3.4", 16}, // IPv4-compatible: not mapped, stays IPv6
        {"::fffe:203.0.113.200", "::fffe:cb00:71c8", 16},
    };
    for (const auto& c : cases) {
        const auto a = IPAddress::parse(QString::fromUtf8(c.in));
        ASSERT_TRUE(a.has_value()) << c.in;
        EXPECT_EQ(a->text(), QString::fromUtf8(c.text)) << c.in;
        EXPECT_EQ(a->bytes().size(), c.bytes) << c.in;
        // isV4 must agree with the byte count, so a mapped address reports true once it has
        // collapsed to 4 bytes.
        EXPECT_EQ(a->isV4(), c.bytes == 4) << c.in;
        // The printed form reads back as the same address.
        EXPECT_EQ(IPAddress::parse(a->text()), a) << c.in;
    }
    EXPECT_EQ(addr("[2001:db8::1]"), addr("2001:db8::1"));
    EXPECT_EQ(addr("::ffff:192.0.2.1"), addr("192.0.2.1"));
    EXPECT_EQ(qHash(addr("::ffff:192.0.2.1")), qHash(addr("192.0.2.1")));
    EXPECT_NE(addr("::1"), addr("0.0.0.1"));
}

TEST(NetAddressTest, RefusesWhatIsNoStrictAddress)
{
    // Lists inputs this parser must refuse even where looser readers accept them. These include
    // short dotted forms, hex or zero-padded octets, a trailing dot, and line breaks, since only
    // spaces are trimmed. Also refused are stray text, unbalanced or doubled brackets, two ::
    // gaps, a group over four hex digits, nine groups, non-hex letters and non-ASCII digits.
    const char* refused[] = {
        "",
        " ",
        "[]",
        "%en0",
        "word",
        "999.1.1.1",
        "256.0.0.1",
        "127.1",
        "10.1",
        "1.2.3",
        "0x7f.0.0.1",
        "1.2.3.4.", // short and other inet_aton forms
        "010.1.1.1",
        "1.02.3.4",
        "00.0.0.0",
        "::ffff:010.1.1.1", // leading zeros (octal in some readers)
        "1.2.3.4\n",
        "\n1.2.3.4",
        "1.2.3.4\r",
        "2001:db8::1\n", // line breaks are not trimmed
        "1 .2.3.4",
        "1.2.3.4 x",
        "[1.2.3.4",
        "1.2.3.4]",
        "[[::1]]",
        "2001:db8::1::2",
        "12345::",
        ":::",
        "1:2:3:4:5:6:7:8:9",
        "g::1",
        "\uff11.2.3.4", // a full-width digit
    };
    // Only the absence of a value is checked. The message wraps the input in quotes so that an
    // empty or blank string is visible in the failure output.
    for (const char* text : refused)
        EXPECT_FALSE(IPAddress::parse(QString::fromUtf8(text)).has_value()) << '"' << text << '"';

    // Text after an embedded NUL must not be ignored.
    const QChar nul(0);
    // QString::fromUtf8 of a C literal stops at the first NUL, so these strings are assembled from
    // QChar(0) to make the parser see their full length.
    const QString withNul[] = {QStringLiteral("1.2.3.4") + nul + QStringLiteral("x"), QStringLiteral("1.2.3.4") + nul,
                               nul + QStringLiteral("::1")};
    for (const QString& text : withNul)
        EXPECT_FALSE(IPAddress::parse(text).has_value());
    // Two hundred '1' characters form no address of either family, so an overlong run of digits
    // must be refused.
    EXPECT_FALSE(IPAddress::parse(QString(200, u'1')).has_value());
}

TEST(NetAddressTest, ClassifiesEveryRange)
{
    using K = AddressKind;
    const struct {
        const char* address;
        AddressKind kind;
    } cases[] = {
        // IPv4, in the order the tests are made, with both edges where a range has them.
        {"0.0.0.0", K::unspecified},
        {"0.1.2.3", K::publicNet},
        {"0.255.255.255", K::publicNet},
        {"10.0.0.0", K::privateLAN},
        {"10.1.2.3", K::privateLAN},
        {"10.255.255.255", K::privateLAN},
        {"9.255.255.255", K::publicNet},
        {"11.0.0.0", K::publicNet},
        {"127.0.0.1", K::loopback},
        {"127.255.255.255", K::loopback},
        {"126.255.255.255", K::publicNet},
        {"128.0.0.0", K::publicNet},
        {"169.254.0.0", K::linkLocal},
        {"169.254.255.255", K::linkLocal},
        {"169.253.255.255", K::publicNet},
        {"169.255.0.0", K::publicNet},
        {"172.16.0.0", K::privateLAN},
        {"172.31.255.255", K::privateLAN},
        {"172.15.255.255", K::publicNet},
        {"172.32.0.1", K::publicNet},
        {"192.168.0.0", K::privateLAN},
        {"192.168.255.255", K::privateLAN},
        {"192.167.255.255", K::publicNet},
        {"192.169.0.0", K::publicNet},
        {"224.0.0.0", K::multicast},
        {"224.0.0.251", K::multicast},
        {"239.255.255.255", K::multicast},
        {"240.0.0.1", K::multicast},
        {"255.255.255.255", K::multicast},
        {"223.255.255.255", K::publicNet},
        {"100.64.0.0", K::cgnat},
        {"100.64.0.1", K::cgnat},
        {"100.127.255.255", K::cgnat},
        {"100.63.255.255", K::publicNet},
        {"100.128.0.1", K::publicNet},
        {"192.0.2.0", K::documentation},
        {"192.0.2.1", K::documentation},
        {"192.0.2.255", K::documentation},
        {"192.0.1.255", K::publicNet},
        {"192.0.3.1", K::publicNet},
        {"203.0.113.0", K::documentation},
        {"203.0.113.255", K::documentation},
        {"203.0.112.255", K::publicNet},
        {"203.0.114.0", K::publicNet},
        {"198.51.100.0", K::documentation},
        {"198.51.100.255", K::documentation},
        {"198.51.99.255", K::publicNet},
        {"198.51.101.0", K::publicNet},
        {"198.18.0.1", K::publicNet}, // benchmarking range: public by these rules
        {"8.8.8.8", K::publicNet},
        {"::ffff:203.0.113.200", K::documentation},
        {"::ffff:127.0.0.1", K::loopback},
        // IPv6
        {"::", K::unspecified},
        {"::1", K::loopback},
        {"::2", K::publicNet},
        {"1::1", K::publicNet},
        {"::1:0", K::publicNet},
        {"fe80::", K::linkLocal},
        {"fe80::1%en0", K::linkLocal},
        {"febf:ffff::1", K::linkLocal},
        {"fec0::1", K::publicNet},
        {"fe7f::1", K::publicNet},
        {"fc00::", K::privateLAN},
        {"fd00::1", K::privateLAN},
        {"fdff:ffff::1", K::privateLAN},
        {"fb00::1", K::publicNet},
        {"ff00::", K::multicast},
        {"ff02::fb", K::multicast},
        {"2001:db8::", K::documentation},
        {"2001:db8:ffff::1", K::documentation},
        {"2001:db7:ffff::1", K::publicNet},
        {"2001:db9::1", K::publicNet},
        {"2606:4700::1111", K::publicNet},
        {"::1.2.3.4", K::publicNet},
    };
    // Goes through addr(), so an unparsable row shows up as a parse failure plus a kind mismatch
    // for 0.0.0.0.
    for (const auto& c : cases)
        EXPECT_EQ(addr(c.address).kind(), c.kind) << c.address;
}

TEST(NetAddressTest, KindLabels)
{
    // Rows follow the order of AddressKinds::allCases, which is checked by index below. A new kind
    // therefore needs its row at the same position. The internet and local flags are independent:
    // unspecified has neither, and only publicNet is internet.
    const struct {
        AddressKind kind;
        const char* label;
        bool internet;
        bool local;
    } cases[] = {
        {AddressKind::loopback, "This Mac (loopback)", false, true},
        {AddressKind::privateLAN, "Your local network", false, true},
        {AddressKind::linkLocal, "Local link (same network segment)", false, true},
        {AddressKind::multicast, "Multicast / broadcast (many devices)", false, true},
        {AddressKind::cgnat, "Carrier network (shared address)", false, true},
        {AddressKind::documentation, "Example / test address", false, true},
        {AddressKind::unspecified, "Any address", false, false},
        {AddressKind::publicNet, "Internet", true, false},
    };
    // Equal sizes keep the indexed loop from reading past either array.
    ASSERT_EQ(std::size(cases), AddressKinds::allCases.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(AddressKinds::allCases[i], c.kind);
        EXPECT_EQ(AddressKinds::label(c.kind), QString::fromUtf8(c.label));
        // fromLabel must invert label() for every kind.
        EXPECT_EQ(AddressKinds::fromLabel(QString::fromUtf8(c.label)), c.kind);
        EXPECT_EQ(AddressKinds::isInternet(c.kind), c.internet) << c.label;
        EXPECT_EQ(AddressKinds::isLocal(c.kind), c.local) << c.label;
    }
    // fromLabel only matches a label exactly. A change of case, a trailing space, empty text or
    // the enumerator name all give no kind.
    for (const char* other : {"internet", "Internet ", "", "publicNet"})
        EXPECT_FALSE(AddressKinds::fromLabel(QString::fromUtf8(other)).has_value()) << other;
}

TEST(NetAddressTest, RangesParse)
{
    // The base keeps the address as written, host bits included. The prefix is read as a decimal
    // with an optional sign and leading zeros, so /+24, /-0 and /024 pass. A mapped base is stored
    // as IPv4 and takes an IPv4 prefix.
    const struct {
        const char* text;
        const char* base;
        int prefix;
    } accepted[] = {
        {"10.0.0.0/8", "10.0.0.0", 8},         {"10.1.2.3/8", "10.1.2.3", 8},
        {"0.0.0.0/0", "0.0.0.0", 0},           {"192.0.2.10/32", "192.0.2.10", 32},
        {"2001:db8::/32", "2001:db8::", 32},   {"::/128", "::", 128},
        {"[2001:db8::]/48", "2001:db8::", 48}, {"::ffff:192.0.2.0/24", "192.0.2.0", 24},
        {"192.0.2.0 /24", "192.0.2.0", 24}, // the base is read like any address
        {"192.0.2.0/+24", "192.0.2.0", 24},    {"192.0.2.0/-0", "192.0.2.0", 0},
        {"192.0.2.0/024", "192.0.2.0", 24},
    };
    for (const auto& c : accepted) {
        const auto n = IPNetwork::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(n.has_value()) << c.text;
        EXPECT_EQ(n->base(), addr(c.base)) << c.text;
        EXPECT_EQ(n->prefix(), c.prefix) << c.text;
    }
    // Refused cases, in order: a prefix beyond the family width (33 for IPv4, even when written as
    // mapped, and 129 for IPv6), and no slash. Then an empty part on either side, a second slash,
    // a negative value, spaces around the number and non-digits. Last come a number too large for
    // an int, a base the address parser refuses, and full-width digits.
    const char* refused[] = {
        "192.0.2.0/33",
        "::ffff:192.0.2.0/33",
        "2001:db8::/129",
        "192.0.2.0/",
        "192.0.2.0",
        "/24",
        "192.0.2.0/8/1",
        "192.0.2.0/-1",
        "192.0.2.0/ 24",
        "192.0.2.0/24 ",
        "192.0.2.0/2a",
        "192.0.2.0/+",
        "192.0.2.0/99999999999999999999999",
        "127.1/8",
        "host.test/8",
        "192.0.2.0/\uff12\uff14",
    };
    for (const char* text : refused)
        EXPECT_FALSE(IPNetwork::parse(QString::fromUtf8(text)).has_value()) << text;

    // Host bits are kept: same addresses, different values.
    EXPECT_NE(IPNetwork::parse(u"10.1.2.3/8"), IPNetwork::parse(u"10.0.0.0/8"));
    // A bracketed mapped base and a plain base parse to the same 4-byte address, so these two
    // ranges compare equal.
    EXPECT_EQ(IPNetwork::parse(u"[::ffff:10.0.0.0]/8"), IPNetwork::parse(u"10.0.0.0/8"));
}

TEST(NetAddressTest, RangeContainment)
{
    const struct {
        const char* range;
        const char* address;
        bool inside;
    } cases[] = {
        {"10.0.0.0/23", "10.0.1.2", true},
        {"10.0.0.0/23", "10.0.2.0", false},
        {"10.1.2.3/8", "10.200.0.1", true},
        {"192.0.2.0/24", "2001:db8::1", false},
        {"2001:db8::/32", "2001:db8::1", true},
        {"2001:db8::/32", "2001:db9::1", false},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"0.0.0.0/0", "::1", false},
        {"::/0", "2001:db8::1", true},
        {"::/0", "192.0.2.1", false},
        {"::/0", "::ffff:192.0.2.1", false}, // the mapped form is an IPv4 address
        {"192.0.2.10/32", "192.0.2.10", true},
        {"192.0.2.10/32", "192.0.2.11", false},
        {"2001:db8::1/128", "2001:db8::1", true},
        {"2001:db8::1/128", "2001:db8::2", false},
        {"192.0.2.128/25", "192.0.2.127", false},
        {"192.0.2.128/25", "192.0.2.255", true},
        {"172.16.0.0/12", "172.31.255.255", true},
        {"172.16.0.0/12", "172.32.0.0", false},
        {"fe80::/10", "febf::1", true},
        {"fe80::/10", "fec0::1", false},
    };
    for (const auto& c : cases) {
        const auto n = IPNetwork::parse(QString::fromUtf8(c.range));
        ASSERT_TRUE(n.has_value()) << c.range;
        EXPECT_EQ(n->contains(addr(c.address)), c.inside) << c.range << " " << c.address;
    }
}
