/*
 * Checks NettopParser, which reads nettop's comma-separated output into a NetSnapshot. A row whose
 * name splits as "name.pid" opens a process, and each later row naming a connection such as "tcp4
 * a<->b" becomes a flow of that process. Columns are found from the latest header line, and line
 * ends of every Unicode kind are accepted. Each skipped line leaves one problem text, cut short
 * and scrubbed. The recorded sample is checked as a whole; parseFlowName, endpoint and
 * splitProcess are checked on their own.
 */
#include "Capture/NettopParser.h"

#include "Capture/NetPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using std::nullopt;

// Remote addresses reused by the expected sample flows.
const QString kA = QStringLiteral("81.2.69.142");
const QString kB = QStringLiteral("2a01:4f8:1c0c::7");
const QString kC = QStringLiteral("2a05:d014::24");

QString sample()
{
    return QString::fromUtf8(TestSupport::readFile(TestSupport::sourcePath("src/SelfTest/Samples/nettop-sample.txt")));
}

// A process's bytes come from its own row, not from its flows. Pid 805 reads 6906039 in, while its
// two flows add up to only 4816825 + 7000 = 4823825.
QList<ProcessSample> sampleProcesses()
{
    return {
        {"apsd", 147, 5957, 12304},
        {"mDNSResponder", 283, 300, 200},
        {"Tindra Helper", 805, 6906039, 211593121},
        {"com.apple.WebKit.Networking", 1527, 7156, 7372},
        {"My App, Inc. Helper", 2001, 10, 20},
        {"mediasharingd", 642, 0, 0},
        {QStringLiteral("Ünïcødé Àpp 2"), 4242, 1, 2},
    };
}

// Flows in sample order, each under the process row above it; a wildcard remote reads as "*" with
// no port.
QList<FlowSample> sampleFlows()
{
    const Endpoint any{"*", nullopt};
    return {
        {NetProto::tcp, 4, {"192.168.12.114", 58293}, {kA, 5223}, "en1", "Established", 5957, 12304, 147, "apsd"},
        {NetProto::udp, 4, {"*", 5353}, any, "", "", 0, 0, 283, "mDNSResponder"},
        {NetProto::udp, 6, {"*", 5353}, any, "", "", 0, 0, 283, "mDNSResponder"},
        {NetProto::udp, 6, {"fe80::1%en0", 5353}, {"ff02::fb", 5353}, "en0", "", 10, 20, 283, "mDNSResponder"},
        {NetProto::udp, 4, {"192.168.12.114", 53111}, {"192.168.12.1", 53}, "en1", "", 100, 200, 283, "mDNSResponder"},
        {NetProto::tcp,
         6,
         {"2001:db8:4d82:235c:4417:7969:3654:c582", 49176},
         {kB, 443},
         "en1",
         "Established",
         4816825,
         85758493,
         805,
         "Tindra Helper"},
        {NetProto::quic, 6, {"2001:db8:4d82:235c::5", 65165}, {kC, 443}, "en1", "", 7000, 3000, 805, "Tindra Helper"},
        {NetProto::tcp,
         4,
         {"10.0.0.5", 65234},
         {"198.51.100.7", 443},
         "en0",
         "Established",
         7156,
         7372,
         1527,
         "com.apple.WebKit.Networking"},
        {NetProto::tcp,
         4,
         {"10.0.0.5", 5000},
         {"203.0.113.9", 8443},
         "en0",
         "SynSent",
         0,
         0,
         2001,
         "My App, Inc. Helper"},
        {NetProto::tcp, 4, {"*", 3689}, any, "", "Listen", 0, 0, 642, "mediasharingd"},
        {NetProto::tcp, 6, {"*", 3689}, any, "", "Listen", 0, 0, 642, "mediasharingd"},
        {NetProto::tcp,
         6,
         {"::ffff:192.0.2.44", 52000},
         {"::ffff:203.0.113.200", 80},
         "en0",
         "CloseWait",
         5,
         6,
         4242,
         QStringLiteral("Ünïcødé Àpp 2")},
    };
}

// Problems expected from the sample, in file order.
const QStringList kSampleProblems{
    "short line skipped: this is not a nettop line at all",
    "unknown connection type skipped: bogus 1.2.3.4<->5.6.7.8",
};

} // namespace

// The recorded sample reads the same whatever the line ends, with or
// without its header line, and with blank lines in between.
TEST(NettopParserTest, RecordedSampleInEveryLayout)
{
    const QString text = sample();
    QString withoutHeader = text;
    // Drops everything up to and including the first LF, which removes the header line.
    withoutHeader.remove(0, text.indexOf(u'\n') + 1);
    QString mixedEnds = text;
    // Each LF is swapped in turn for one of seven terminators (LF, VT, FF, CR, NEL, LS, PS),
    // cycling, so every kind ends some line.
    const char16_t ends[] = {u'\n', u'\v', u'\f', u'\r', u'\x85', u'\u2028', u'\u2029'};
    int n = 0;
    for (QChar& c : mixedEnds) {
        if (c == u'\n')
            c = QChar(ends[n++ % std::size(ends)]);
    }

    const struct {
        const char* name;
        QString text;
    } layouts[] = {
        {"as recorded", text},
        {"no header line", withoutHeader},
        {"CR LF", QString(text).replace("\n", "\r\n")},
        {"blank lines", QString(text).replace("\n", "\n\n\r\n") + "\r\n\r\n"},
        {"every line end", mixedEnds},
    };
    for (const auto& l : layouts) {
        const NetSnapshot snap = NettopParser::parse(l.text, 42.5);
        // The time passed in is stored as given, fraction included.
        EXPECT_EQ(snap.time, 42.5) << l.name;
        EXPECT_EQ(snap.source, "nettop") << l.name;
        EXPECT_EQ(snap.processes, sampleProcesses()) << l.name;
        EXPECT_EQ(snap.flows, sampleFlows()) << l.name;
        EXPECT_EQ(snap.problems, kSampleProblems) << l.name;
    }
}

TEST(NettopParserTest, EmptyAndBlankTextGiveNothing)
{
    // Text holding only line ends gives no rows and no problems.
    for (const char* text : {"", "\r\n\r\n", "\n\n\n"}) {
        const NetSnapshot snap = NettopParser::parse(QString::fromUtf8(text), 1);
        EXPECT_TRUE(snap.processes.isEmpty() && snap.flows.isEmpty() && snap.problems.isEmpty()) << text;
        EXPECT_EQ(snap.source, "nettop");
    }
}

// Columns are found by name from the latest header line; extra fields of a
// row belong to the name only under a header of at least six names.
TEST(NettopParserTest, HeaderLinesDecideTheColumns)
{
    // The first header has six names. The row "t,my,app.5,20,10,," has one field too many, so the
    // extra field joins the name, giving "my,app" with pid 5. bytes_out=20 and bytes_in=10 are
    // read by column name, though out comes first. Fields are trimmed, so " Established " and
    // "\ten9" come through as Established and en9. The five-name header then takes over, so "x"
    // alone becomes the name and fails to split. Header lines themselves add no problem.
    const NetSnapshot snap = NettopParser::parse(u"time,,bytes_out,bytes_in,state,interface\n"
                                                 "t,my,app.5,20,10,,\n"
                                                 "t,tcp4 192.0.2.1:1<->192.0.2.2:2,20,10, Established ,\ten9\n"
                                                 "time,a,b,c,d\n"
                                                 "t,x,y.9,1,2,3,4\n",
                                                 0);
    ASSERT_EQ(snap.processes.size(), 1);
    EXPECT_EQ(snap.processes[0], (ProcessSample{"my,app", 5, 10, 20}));
    ASSERT_EQ(snap.flows.size(), 1);
    EXPECT_EQ(snap.flows[0].iface, "en9");
    EXPECT_EQ(snap.flows[0].state, "Established");
    EXPECT_EQ(snap.flows[0].bytesIn, 10);
    EXPECT_EQ(snap.flows[0].bytesOut, 20);
    EXPECT_EQ(snap.problems, QStringList{"unreadable row skipped: x"});
}

TEST(NettopParserTest, ByteColumnsReadOnlyWholeNumbers)
{
    // With no header line, the fifth field is bytes in and the sixth bytes out. Only ASCII digits
    // with at most one sign, blanks around them allowed, are read. Decimals, units, exponents,
    // non-ASCII digits and anything outside qint64 give 0, so INT64_MAX + 1 reads as 0.
    const struct {
        const char* field;
        qint64 value;
    } cases[] = {
        {"40.62 ms", 0},
        {"1.5", 0},
        {"", 0},
        {"+5", 5},
        {"-3", -3},
        {" 42\t", 42},
        {"++1", 0},
        {"+", 0},
        {"1e3", 0},
        {"\u0663", 0},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", 0},
    };
    for (const auto& c : cases) {
        const QString line = QStringLiteral("t,app.1,,,%1,7").arg(QString::fromUtf8(c.field));
        const NetSnapshot snap = NettopParser::parse(line, 0);
        ASSERT_EQ(snap.processes.size(), 1) << c.field;
        EXPECT_EQ(snap.processes[0].bytesIn, c.value) << c.field;
        EXPECT_EQ(snap.processes[0].bytesOut, 7) << c.field;
    }
}

TEST(NettopParserTest, SkippedLinesAreDescribedOnce)
{
    const QString longName = QString(70, u'x');
    const QString marks = QStringLiteral(u"e\u0301").repeated(70);
    // Each bad line yields exactly one problem and nothing else. Fewer than six fields make a
    // short line. A name holding "<->" is taken as a connection and reported as unknown if its
    // kind or shape is off; any other name that will not split as name.pid is unreadable. The
    // quoted text is cut to 60 user-perceived characters, so 70 copies of e plus a combining
    // accent keep 60 pairs, 120 code units.
    const struct {
        QString text;
        QStringList problems;
    } cases[] = {
        {"free text without commas", {"short line skipped: free text without commas"}},
        {"a,b,c,d,e", {"short line skipped: a,b,c,d,e"}},
        {QString(100, u'y'), {"short line skipped: " + QString(60, u'y')}},
        {marks, {"short line skipped: " + QStringLiteral(u"e\u0301").repeated(60)}},
        {"t,tcp4 192.0.2.1:80,,,,", {"unreadable row skipped: tcp4 192.0.2.1:80"}},
        {"t,app.,,,,", {"unreadable row skipped: app."}},
        {"t,.5,,,,", {"unreadable row skipped: .5"}},
        {"t,app.2147483648,,,,", {"unreadable row skipped: app.2147483648"}},
        {"t," + longName + ",,,,", {"unreadable row skipped: " + QString(60, u'x')}},
        {"t,ipx4 a<->b,,,,", {"unknown connection type skipped: ipx4 a<->b"}},
        {"t,tcp4 a<->b<->c,,,,", {"unknown connection type skipped: tcp4 a<->b<->c"}},
        {"t,tcp4a<->b,,,,", {"unknown connection type skipped: tcp4a<->b"}},
        {"t,tcp4 192.0.2.1:1<->192.0.2.2:2,,,,", {"connection without a process: tcp4 192.0.2.1:1<->192.0.2.2:2"}},
        // Control characters never reach the user: escape, bell, NUL, DEL
        // and C1 become U+FFFD.
        {QStringLiteral(u"t,\x1b[31mred\x07\x7f\x9bx") + QChar(0) + QStringLiteral(u"y.,,,,"),
         {QStringLiteral(u"unreadable row skipped: \ufffd[31mred\ufffd\ufffd\ufffdx\ufffdy.")}},
        {QStringLiteral(u"\x1b]0;title\x07 \x9b"),
         {QStringLiteral(u"short line skipped: \ufffd]0;title\ufffd \ufffd")}},
    };
    for (const auto& c : cases) {
        const NetSnapshot snap = NettopParser::parse(c.text, 0);
        EXPECT_EQ(snap.problems, c.problems) << c.text.toStdString();
        EXPECT_TRUE(snap.flows.isEmpty() && snap.processes.isEmpty()) << c.text.toStdString();
    }
}

// A socket after an unreadable row still belongs to the last readable
// process above it.
TEST(NettopParserTest, UnreadableRowKeepsTheCurrentProcess)
{
    const NetSnapshot snap = NettopParser::parse(u"t,good.1,,,,\nt,bad row,,,,\nt,tcp4 192.0.2.1:1<->192.0.2.2:2,,,,\n",
                                                 0);
    ASSERT_EQ(snap.flows.size(), 1);
    EXPECT_EQ(snap.flows[0].pid, 1);
    EXPECT_EQ(snap.flows[0].process, "good");
    EXPECT_EQ(snap.problems, QStringList{"unreadable row skipped: bad row"});
}

// The kind is a protocol word in any case followed by 4, 6, 46 or nothing, read as family 4, 6, 6
// or 0; quic has no family, and raw and sctp map to other. A leading "64" is accepted. Refused: a
// leading blank, no space after the kind, a missing or extra arrow, or a non-ASCII letter in the
// kind.
TEST(NettopParserTest, FlowNameKinds)
{
    const struct {
        const char* name;
        std::optional<NetProto> proto;
        int family;
    } cases[] = {
        {"tcp4 a:1<->b:2", NetProto::tcp, 4},
        {"TCP4 a:1<->b:2", NetProto::tcp, 4},
        {"tcp6 a.1<->b.2", NetProto::tcp, 6},
        {"udp4 a:1<->b:2", NetProto::udp, 4},
        {"udp6 a.1<->b.2", NetProto::udp, 6},
        {"udp46 a.1<->b.2", NetProto::udp, 6},
        {"quic a:1<->b:2", NetProto::quic, 0},
        {"icmp4 a<->b", NetProto::icmp, 4},
        {"icmp6 a<->b", NetProto::icmp, 6},
        {"raw4 a<->b", NetProto::other, 4},
        {"raw6 a<->b", NetProto::other, 6},
        {"sctp4 a<->b", NetProto::other, 4},
        {"sctp6 a<->b", NetProto::other, 6},
        {"tcp a:1<->b:2", NetProto::tcp, 0},
        {"64tcp4 a<->b", NetProto::tcp, 4},
        {"ipx4 a<->b", nullopt, 0},
        {"tcp4a<->b", nullopt, 0},
        {"tcp4 a<->b<->c", nullopt, 0},
        {"tcp4 a:1", nullopt, 0},
        {" tcp4 a<->b", nullopt, 0},
        {"tcp\u0130 a<->b", nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto flow = NettopParser::parseFlowName(QString::fromUtf8(c.name));
        ASSERT_EQ(flow.has_value(), c.proto.has_value()) << c.name;
        if (flow) {
            EXPECT_EQ(flow->proto, *c.proto) << c.name;
            EXPECT_EQ(flow->family, c.family) << c.name;
        }
    }
    // A scoped IPv6 side keeps its "%en0" suffix; the port is split off at the last dot.
    const auto scoped = NettopParser::parseFlowName(u"udp6 fe80::1%en0.5353<->ff02::fb.5353");
    ASSERT_TRUE(scoped);
    EXPECT_EQ(scoped->local, (Endpoint{"fe80::1%en0", 5353}));
    EXPECT_EQ(scoped->remote, (Endpoint{"ff02::fb", 5353}));
}

// Family 4 splits the port at the last colon and family 6 at the last dot. With family 0 the cases
// show a dotted port after an address with colons, a colon port after a dotted address, and no
// port for "::1". Blanks are trimmed, and an empty address or side reads as "*". An empty or
// non-numeric port reads as none, and 99999 is kept although it is above the 16-bit range.
TEST(NettopParserTest, EndpointSides)
{
    const struct {
        int family;
        const char* text;
        const char* address;
        std::optional<qint64> port;
    } cases[] = {
        {4, "192.0.2.20:58293", "192.0.2.20", 58293},
        {4, "*:*", "*", nullopt},
        {4, "*:5353", "*", 5353},
        {4, " 192.0.2.20:80\t", "192.0.2.20", 80},
        {4, ":80", "*", 80},
        {4, "192.0.2.20:", "192.0.2.20", nullopt},
        {4, "192.0.2.20:http", "192.0.2.20", nullopt},
        {4, "192.0.2.20:99999", "192.0.2.20", 99999},
        {4, "192.0.2.20", "192.0.2.20", nullopt},
        {6, "2001:db8::2.443", "2001:db8::2", 443},
        {6, "fe80::1%en0.5353", "fe80::1%en0", 5353},
        {6, "*.5353", "*", 5353},
        {6, "*.*", "*", nullopt},
        {0, "2001:db8::2.443", "2001:db8::2", 443},
        {0, "192.0.2.20:443", "192.0.2.20", 443},
        {0, "::1", "::1", nullopt},
        {4, "", "*", nullopt},
        {6, "", "*", nullopt},
        {0, "", "*", nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NettopParser::endpoint(QString::fromUtf8(c.text), c.family), (Endpoint{c.address, c.port}))
            << c.family << " " << c.text;
    }
}

// The split is at the last dot. What follows may carry one sign and must be all digits fitting
// qint32, so a trailing blank or 2147483648 is refused. Blanks inside the name are kept.
TEST(NettopParserTest, ProcessNameSplitsAtTheLastDot)
{
    using Split = std::optional<std::pair<QString, qint32>>;
    const struct {
        const char* name;
        Split split;
    } cases[] = {
        {"com.apple.WebKit.Networking.1527", std::pair{QString("com.apple.WebKit.Networking"), 1527}},
        {"Ünïcødé Àpp 2.4242", std::pair{QStringLiteral("Ünïcødé Àpp 2"), 4242}},
        {"x.-5", std::pair{QString("x"), -5}},
        {"x.+7", std::pair{QString("x"), 7}},
        {" a .1", std::pair{QString(" a "), 1}},
        {"app.", nullopt},
        {".5", nullopt},
        {"app", nullopt},
        {"app.2147483648", nullopt},
        {"app.1 ", nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NettopParser::splitProcess(QString::fromUtf8(c.name)), c.split) << c.name;
}
