/*
 * Checks that RulesFile turns a list of Rule values into its JSON document and reads such
 * documents back, refusing anything else with a VellError of kind invalid. The helpers build
 * documents as raw bytes so each case can vary one piece. file() joins the format, version,
 * exported and rules text, and withRule() puts a good rule before the rule under test, so any
 * refusal must come from that second rule. refusal() runs decode and returns the error text, and
 * fails the test if decoding succeeds. The tests cover the exact written layout, byte-exact round
 * trips, whole-file and per-rule refusals, and text that is not valid Unicode.
 */
#include "Store/RulesFile.h"
#include "Shared/VellError.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// These are the two messages decode gives when it refuses: one for anything not in the format, and
// one for a version number above the known one.
const QString notRulesFile = QStringLiteral("This is not a CRVN Portmoor rules file.");
const QString newerFile = QStringLiteral("This rules file was made by a newer version of CRVN Portmoor.");

// Returns the text of the invalid-kind VellError that decode throws. When decode succeeds, it
// records a failure naming the rule count and the input, then returns an empty string, so the
// caller's comparison fails as well.
QString refusal(const QByteArray& data)
{
    try {
        const auto rules = RulesFile::decode(data);
        ADD_FAILURE() << "decoded " << rules.size() << " rules from " << data.constData();
    } catch (const VellError& e) {
        EXPECT_EQ(e.kind(), VellError::Kind::invalid);
        return e.text();
    }
    return {};
}

// A complete rule with every field except port. The tests reuse it as the known-good first rule of
// a file.
const char* goodRule = R"({"id":1,"enabled":true,"appKey":"*","appName":"Any app","host":"*","proto":"any",
    "action":"alert","note":"","created":"2024-01-02T03:04:05Z"})";

// Builds the top-level object by plain concatenation, so every argument is raw JSON text. String
// values must carry their own quotes, and extra must begin with a comma: file("1", "2", ...) gives
// {"format":1,"version":2,...}.
QByteArray file(const char* format, const char* version, const char* exported, const QByteArray& rules,
                const char* extra = "")
{
    return QByteArray("{\"format\":") + format + ",\"version\":" + version + ",\"exported\":" + exported +
           ",\"rules\":" + rules + extra + "}";
}

// Wraps ruleObject in a version 1 file after goodRule, so the array holds two rules and index 1 is
// the one being tested.
QByteArray withRule(const char* ruleObject)
{
    return file("\"CRVN Portmoor rules\"", "1", "\"2024-01-02T03:04:05Z\"",
                QByteArray("[") + goodRule + "," + ruleObject + "]");
}

} // namespace

TEST(RulesFileTest, WritesTheDocumentLayout)
{
    RulesFile::File f;
    // This is half a second past a whole second, and the expected exported text shows the fraction
    // dropped, as created's .75 is dropped below.
    f.exported = 1704164645.5;
    // The second rule sets only id and created, so its output shows the defaults Rule gives every
    // other field. It has no port key, which shows that an unset port is left out rather than
    // written.
    f.rules = {Rule{.id = 3,
                    .enabled = false,
                    .appKey = "com.a",
                    .appName = "A",
                    .host = "*.site.test",
                    .port = 443,
                    .proto = "tcp",
                    .action = RuleAction::block,
                    .note = "two\nlines \"q\" \u00e9",
                    .created = 1700000000.75},
               Rule{.id = 4, .created = 0}};
    EXPECT_EQ(RulesFile::encode(f), QByteArray(R"({
  "exported" : "2024-01-02T03:04:05Z",
  "format" : "CRVN Portmoor rules",
  "rules" : [
    {
      "action" : "block",
      "appKey" : "com.a",
      "appName" : "A",
      "created" : "2023-11-14T22:13:20Z",
      "enabled" : false,
      "host" : "*.site.test",
      "id" : 3,
      "note" : "two\nlines \"q\" )"
                                               "\u00e9"
                                               R"(",
      "port" : 443,
      "proto" : "tcp"
    },
    {
      "action" : "alert",
      "appKey" : "*",
      "appName" : "Any app",
      "created" : "1970-01-01T00:00:00Z",
      "enabled" : true,
      "host" : "*",
      "id" : 4,
      "note" : "",
      "proto" : "any"
    }
  ],
  "version" : 1
})"));

    // The clock stays fixed at this value until the scope ends.
    const auto clock = TestSupport::Scoped::clock(TestSupport::noon + 0.75);
    // The overload taking only rules supplies exported itself, read from the clock set above, with
    // the .75 fraction dropped.
    const QJsonObject now = QJsonDocument::fromJson(RulesFile::encode(QList<Rule>{})).object();
    EXPECT_EQ(now.value("exported").toString(), "2024-07-02T10:00:00Z");
    EXPECT_EQ(now.value("rules").toArray().size(), 0);
}

TEST(RulesFileTest, RoundTripsByteForByte)
{
    RulesFile::File f;
    f.exported = 1718000000;
    // These are edge values. The note has a tab, a quote, a slash and a character outside the
    // Basic Multilingual Plane. The ids include the largest qint64. One created is negative with a
    // fraction, one port is wider than 32 bits, and one note is a single control character.
    f.rules = {
        Rule{.id = 1,
             .appKey = "/usr/bin/curl",
             .appName = "curl",
             .host = "203.0.113.0/24",
             .port = 8443,
             .proto = "udp",
             .action = RuleAction::allow,
             .note = "tab\there, quote \", slash /, \u2192 \U0001F600",
             .created = 1717999999.25},
        Rule{.id = 9223372036854775807LL, .enabled = false, .host = "[2001:db8::1]", .created = -86400.5},
        Rule{.id = 0,
             .appKey = "com.b",
             .appName = "",
             .host = "x",
             .port = 4294967739LL,
             .proto = "TCP",
             .note = QString(QChar(1)),
             .created = 253402300799.0},
    };
    const QByteArray first = RulesFile::encode(f);
    const QList<Rule> read = RulesFile::decode(first);
    ASSERT_EQ(read.size(), f.rules.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        Rule whole = f.rules[i];
        // Decoding yields whole seconds, so each expected created is floored. -86400.5 must come
        // back as -86401, not -86400, which means the written time rounds toward negative
        // infinity.
        whole.created = std::floor(whole.created);
        EXPECT_EQ(read[i], whole) << i;
    }
    // Re-encoding the decoded rules must give the same bytes, which holds only if nothing beyond
    // the fractions is lost.
    f.rules = read;
    EXPECT_EQ(RulesFile::encode(f), first);

    // A hand-made file with other spacing and key order reads the same.
    EXPECT_EQ(RulesFile::decode(withRule(goodRule)).size(), 2);
}

TEST(RulesFileTest, RefusesWholeFiles)
{
    const char* marker = "\"CRVN Portmoor rules\"";
    const char* date = "\"2024-01-02T03:04:05Z\"";
    const QByteArray one = QByteArray("[") + goodRule + "]";
    // Each case pairs raw input with its expected message. The inputs are empty, blank, non-object
    // and truncated text, an object with other keys, and markers differing in case, spacing or
    // type. Others have versions above 1 or versions that are not integers, exported with
    // fractional seconds or as a number, rules that are not an array of objects, unreadable rules,
    // and trailing bytes.
    const struct {
        QByteArray data;
        QString message;
    } cases[] = {
        {"", notRulesFile},
        {"   ", notRulesFile},
        {"[]", notRulesFile},
        {"\"CRVN Portmoor rules\"", notRulesFile},
        {"{\"format\":\"CRVN Portmoor rules\"", notRulesFile},
        {R"({"allows":[],"blocks":[],"generated":"2024-01-02T03:04:05Z","version":1})", notRulesFile},
        {file("\"crvn portmoor rules\"", "1", date, one), notRulesFile},
        {file("\"CRVN Portmoor rules \"", "1", date, one), notRulesFile},
        {file("1", "1", date, one), notRulesFile},
        {file(marker, "2", date, one), newerFile},
        {file(marker, "99", date, "[]"), newerFile},
        {file(marker, "4294967297", date, one), newerFile}, // 2^32 + 1 must not read as 1
        {file(marker, "1.5", date, one), notRulesFile},
        {file(marker, "\"1\"", date, one), notRulesFile},
        {file(marker, "null", date, one), notRulesFile},
        {file(marker, "1", "\"2024-01-02T03:04:05.250Z\"", one), notRulesFile},
        {file(marker, "1", "1704164645", one), notRulesFile},
        {file(marker, "1", date, "{}"), notRulesFile},
        {file(marker, "1", date, "[1]"), notRulesFile},
        // An unreadable rule refuses the file before its version is looked at.
        {file(marker, "2", date, R"([{"id":1}])"), notRulesFile},
        {withRule(R"({"id":2,"enabled":true,"appKey":"*","appName":"A","host":"*","proto":"any",
                      "action":"deny","note":"","created":"2024-01-02T03:04:05Z"})"),
         notRulesFile},
        {withRule(R"({"id":2,"enabled":true,"appKey":"*","appName":"A","host":"*","proto":"any",
                      "action":"alert","note":"","created":"2024-01-02T03:04:05.5Z"})"),
         notRulesFile},
        {withRule(R"({"id":2,"enabled":true,"appKey":"*","appName":"A","host":"*","proto":"any",
                      "action":"alert","created":"2024-01-02T03:04:05Z"})"),
         notRulesFile},
        {withRule(R"({"id":2,"enabled":true,"appKey":"*","appName":"A","host":"*","proto":"any","port":"443",
                      "action":"alert","note":"","created":"2024-01-02T03:04:05Z"})"),
         notRulesFile},
        {file(marker, "1", date, one) + "x", notRulesFile},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.data), c.message) << c.data.constData();

    // Versions 1, 0 and -1 are all accepted, so only versions above the known one count as newer.
    for (const char* version : {"1", "0", "-1"})
        EXPECT_EQ(RulesFile::decode(file(marker, version, date, one)).size(), 1) << version;
    // An empty rules array is a valid file that gives no rules.
    EXPECT_TRUE(RulesFile::decode(file(marker, "1", date, "[]")).isEmpty());
    // Unknown top-level keys, whatever their values, are ignored.
    EXPECT_EQ(RulesFile::decode(file(marker, "1", date, one, R"(,"extra":{"any":[1,2]})")).size(), 1);
    // Wide ports come through whole, for the import's validation to refuse.
    const auto wide = RulesFile::decode(withRule(R"({"id":2,"enabled":true,"appKey":"*","appName":"A","host":"*",
        "proto":"any","port":4294967739,"action":"alert","note":"","created":"2024-01-02T03:04:05Z","x":0})"));
    // The port 4294967739 is 2^32 + 443, so reading it as 32 bits would wrongly give 443. The
    // rule's unknown key "x" is ignored rather than refused.
    EXPECT_EQ(wide.at(1).port, 4294967739LL);
}

// A surrogate escape without its partner stands for no character: such a file
// is as unreadable as one with bytes that are not UTF-8, wherever the text is.
// Taking it in would store "?" and change the user's rules without a word.
TEST(RulesFileTest, RefusesTextThatIsNotUnicode)
{
    const auto rule = [](const char* appKey, const char* appName, const char* host, const char* note) {
        return withRule(QByteArray(R"({"id":2,"enabled":true,"appKey":")") + appKey + R"(","appName":")" + appName +
                        R"(","host":")" + host + R"(","proto":"any","action":"alert","note":")" + note +
                        R"(","created":"2024-01-02T03:04:05Z"})");
    };
    const char* marker = "\"CRVN Portmoor rules\"";
    const char* date = "\"2024-01-02T03:04:05Z\"";
    const QByteArray one = QByteArray("[") + goodRule + "]";
    const QByteArray unreadable[] = {
        rule("*", "A", "*", R"(x\ud800y)"),                   // a high one alone
        rule("*", R"(A \udddd)", "*", ""),                    // a low one alone
        rule("*", "A", R"(a\ud83d\u0041.test)", ""),          // a high one before a letter
        rule(R"(com.\ude00\ud83d)", "A", "*", ""),            // the pair the wrong way round
        rule("*", "A", "*", R"(\ud83d)"),                     // a high one at the end
        file(marker, "1", date, one, R"(,"extra":"\udbff")"), // even where nothing reads it
        file(marker, "1", date, one, R"(,"\udc00":1)"),
        rule("*", "A", "*", "\xff"), // bytes that are not UTF-8, for comparison
    };
    // Every case must be refused with the not-a-rules-file message rather than decoded with
    // replacement characters.
    for (const QByteArray& data : unreadable)
        EXPECT_EQ(refusal(data), notRulesFile) << data.constData();

    // Escaped pairs are characters like any other, and survive writing.
    const QList<Rule> read = RulesFile::decode(rule(R"(\ud83d\ude00)", R"(\uD83D\uDE00 A)", "*", R"(\udbff\udfff)"));
    // Valid pairs in either hex case decode to one character each. The note's pair is the highest
    // code point.
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[1].appKey, QString::fromUtf8("\U0001F600"));
    EXPECT_EQ(read[1].appName, QString::fromUtf8("\U0001F600 A"));
    EXPECT_EQ(read[1].note, QString::fromUtf8("\U0010FFFF"));
    // A second encode and decode gives equal rules, so these characters survive writing.
    EXPECT_EQ(RulesFile::decode(RulesFile::encode(read)), read);
}
