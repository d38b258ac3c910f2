/*
 * Checks LsofParser, which reads lsof's field output, one tagged value per line, into a
 * NetSnapshot with source "lsof". "p" lines open a process and "c" lines name it. "f" lines open a
 * file, whose "t", "P", "n" and "T" lines give its family, protocol, endpoints and TCP state. A
 * file under no process, without a name line, or under an unreadable pid gives no flow, and every
 * flow and process here carries zero bytes. endpoint() and stateName() are also checked directly.
 */
#include "Capture/LsofParser.h"

#include "Capture/NetPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using std::nullopt;

// Wildcard side with no port, as a missing remote or a "*:*" side reads.
const Endpoint kAny{"*", nullopt};

NetSnapshot parseLines(const QStringList& lines)
{
    // Joins with LF and parses at time 0, so each test can list one field per string.
    return LsofParser::parse(lines.join(u'\n'), 0);
}

} // namespace

TEST(LsofParserTest, RecordedSample)
{
    const QString text = QString::fromUtf8(
        TestSupport::readFile(TestSupport::sourcePath("src/SelfTest/Samples/lsof-sample.txt")));
    const QList<ProcessSample> processes{{"identityservicesd", 524, 0, 0}, {"My App", 900, 0, 0}};
    const QList<FlowSample> flows{
        {NetProto::udp, 4, kAny, kAny, "", "", 0, 0, 524, "identityservicesd"},
        {NetProto::tcp,
         6,
         {"2001:db8::5", 52000},
         {"2a03:b0c0:3::5", 443},
         "",
         "Established",
         0,
         0,
         524,
         "identityservicesd"},
        {NetProto::tcp, 4, {"*", 8080}, kAny, "", "Listen", 0, 0, 900, "My App"},
        {NetProto::tcp, 4, {"192.168.1.20", 50000}, {"88.198.12.5", 443}, "", "Established", 0, 0, 900, "My App"},
    };
    // The same text with LF, CRLF and doubled line ends must parse identically, so carriage
    // returns and blank lines are ignored.
    for (const QString& t : {text, QString(text).replace("\n", "\r\n"), QString(text).replace("\n", "\n\n")}) {
        const NetSnapshot snap = LsofParser::parse(t, 7);
        EXPECT_EQ(snap.time, 7);
        EXPECT_EQ(snap.source, "lsof");
        EXPECT_EQ(snap.processes, processes);
        EXPECT_EQ(snap.flows, flows);
        EXPECT_TRUE(snap.problems.isEmpty());
    }
}

TEST(LsofParserTest, RecordsWithoutASocketOrAProcess)
{
    // Empty input still gives a snapshot labelled "lsof", with nothing in it.
    EXPECT_TRUE(LsofParser::parse(u"", 0).flows.isEmpty());
    EXPECT_EQ(LsofParser::parse(u"", 0).source, "lsof");

    // A file before any process, one with no name and one of an unreadable
    // process id give no flow; the unreadable process is still listed.
    const NetSnapshot snap = parseLines({"f1", "PTCP", "n*:1", "p12", "cfirst", "f2", "PTCP", "px", "cnamed", "f3",
                                         "PTCP", "n*:3", "QR=0", "zjunk"});
    EXPECT_TRUE(snap.flows.isEmpty());
    // The unreadable id "x" lists its process with pid -1; the unknown tags "Q" and "z" are passed
    // over without a problem being recorded.
    EXPECT_EQ(snap.processes, (QList<ProcessSample>{{"first", 12, 0, 0}, {"named", -1, 0, 0}}));
    EXPECT_TRUE(snap.problems.isEmpty());
}

// Until its own "c" line, a process carries the previous command; a "c"
// line renames only the latest process of the current id.
TEST(LsofParserTest, CommandNamesFollowTheirProcess)
{
    // The "c" line before any "p" still names process 1, which has no "c" line of its own.
    const NetSnapshot snap = parseLines({"cstray", "p1", "f1", "PTCP", "n*:1", "p2", "ctwo", "f2", "PUDP", "n*:2"});
    EXPECT_EQ(snap.processes, (QList<ProcessSample>{{"stray", 1, 0, 0}, {"two", 2, 0, 0}}));
    ASSERT_EQ(snap.flows.size(), 2);
    EXPECT_EQ(snap.flows[0].process, "stray");
    EXPECT_EQ(snap.flows[1].process, "two");
}

// Each case is one file under pid 5, command app. A TCP socket with no remote and no state reads
// as Listen, while a connected one with no state line stays empty. The family comes only from an
// exact "IPv4" or "IPv6" type, but protocol names match in any case. Of several "->" sides only
// the first two count, and an unknown protocol becomes other.
TEST(LsofParserTest, SocketFields)
{
    const struct {
        QStringList file;
        FlowSample flow;
    } cases[] = {
        {{"tIPv4", "PTCP", "n*:3689"}, {NetProto::tcp, 4, {"*", 3689}, kAny, "", "Listen", 0, 0, 5, "app"}},
        {{"tIPv4", "PUDP", "n*:3689"}, {NetProto::udp, 4, {"*", 3689}, kAny, "", "", 0, 0, 5, "app"}},
        {{"tIPv4", "PTCP", "n192.0.2.20:58293->203.0.113.5:443", "TST=ESTABLISHED"},
         {NetProto::tcp, 4, {"192.0.2.20", 58293}, {"203.0.113.5", 443}, "", "Established", 0, 0, 5, "app"}},
        {{"tIPv6", "PTCP", "n[2001:db8::2]:49176->[2001:db8::1]:443", "TQR=0", "TST=FIN_WAIT_2", "TQS=0"},
         {NetProto::tcp, 6, {"2001:db8::2", 49176}, {"2001:db8::1", 443}, "", "Fin_wait_2", 0, 0, 5, "app"}},
        {{"tIPv4", "PTCP", "n192.0.2.20:1->192.0.2.21:2", "TQR=0"},
         {NetProto::tcp, 4, {"192.0.2.20", 1}, {"192.0.2.21", 2}, "", "", 0, 0, 5, "app"}},
        {{"tipv4", "Pudp", "n*:*->b:2->c:3"}, {NetProto::udp, 0, kAny, {"b", 2}, "", "", 0, 0, 5, "app"}},
        {{"tsock", "PQuIc", "nx"}, {NetProto::quic, 0, {"x", nullopt}, kAny, "", "", 0, 0, 5, "app"}},
        {{"PSCTP", "n:1"}, {NetProto::other, 0, {"*", 1}, kAny, "", "", 0, 0, 5, "app"}},
    };
    for (const auto& c : cases) {
        const NetSnapshot snap = parseLines(QStringList{"p5", "capp", "f9"} + c.file);
        ASSERT_EQ(snap.flows.size(), 1) << c.file.join(' ').toStdString();
        EXPECT_EQ(snap.flows[0], c.flow) << c.file.join(' ').toStdString();
    }
}

// A side splits at its last colon unless it opens with a bracket that closes. The brackets are
// stripped and a scope suffix is kept. An empty address before the colon reads as "*", but an
// empty bracket pair stays empty. Blanks are not trimmed, the port is read as a signed number so
// -1 survives, and a port after a blank reads as none.
TEST(LsofParserTest, EndpointSides)
{
    const struct {
        const char* text;
        const char* address;
        std::optional<qint64> port;
    } cases[] = {
        {"192.0.2.20:58293", "192.0.2.20", 58293},
        {"*:3689", "*", 3689},
        {"*:*", "*", nullopt},
        {"[2001:db8::2]:443", "2001:db8::2", 443},
        {"[fe80::1%en0]:5353", "fe80::1%en0", 5353},
        {"[2001:db8::2]", "2001:db8::2", nullopt},
        {"[2001:db8::2]x:1", "2001:db8::2", nullopt},
        {"[]:443", "", 443},
        {"[2001:db8::2", "[2001:db8:", 2},
        {":443", "*", 443},
        {"192.0.2.20", "192.0.2.20", nullopt},
        {" 192.0.2.20:80", " 192.0.2.20", 80},
        {"192.0.2.20:-1", "192.0.2.20", -1},
        {"192.0.2.20: 80", "192.0.2.20", nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LsofParser::endpoint(QString::fromUtf8(c.text)), (Endpoint{c.address, c.port})) << c.text;
}

// CLOSE_WAIT, SYN_SENT and TIME_WAIT lose their underscores and become CamelCase. Other text,
// FIN_WAIT_1 included, is recased word by word at blanks: first letter up, the rest down, accented
// letters too.
TEST(LsofParserTest, StateNames)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ESTABLISHED", "Established"},
        {"LISTEN", "Listen"},
        {"CLOSE_WAIT", "CloseWait"},
        {"SYN_SENT", "SynSent"},
        {"TIME_WAIT", "TimeWait"},
        {"CLOSED", "Closed"},
        {"FIN_WAIT_1", "Fin_wait_1"},
        {"established", "Established"},
        {"SYN RECEIVED", "Syn Received"},
        {"a\tbC", "A\tBc"},
        {"", ""},
        {"ÉTAT", "État"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LsofParser::stateName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
