/*
 * Tests FilterPolicy host matching and the drop decision, checking that FilterPolicy and
 * CompiledPolicy agree on every case. Other tests cover the exact pretty JSON written by `encoded`
 * and read back by `decode`, and which documents `decode` refuses with which error kind. Further
 * cases test JsonText's UTC date text and its JSON writer. `readError` and `policyText` build and
 * probe the inputs for the refusal cases.
 */
#include "Shared/FilterPolicy.h"
#include "Shared/JsonText.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Returns the kind of the thrown error; if decoding succeeds, a failure is recorded and
// `unreadable` is returned, so even a case expecting `unreadable` fails.
PolicyReadError::Kind readError(const QByteArray& data)
{
    try {
        FilterPolicy::decode(data);
    } catch (const PolicyReadError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "decoded: " << data.constData();
    return PolicyReadError::Kind::unreadable;
}

// Values are raw JSON text inserted unchanged, and a null value leaves that key out; for example,
// `policyText("1", nullptr, "[]", "[]")` gives `{"version":1,"blocks":[],"allows":[]}`.
QByteArray policyText(const char* version, const char* generated, const char* blocks, const char* allows)
{
    QByteArray s = "{";
    const auto member = [&](const char* key, const char* value) {
        if (!value)
            return;
        // A size above 1 means a member follows the opening brace, so a comma is needed.
        if (s.size() > 1)
            s += ",";
        s += QByteArray("\"") + key + "\":" + value;
    };
    member("version", version);
    member("generated", generated);
    member("blocks", blocks);
    member("allows", allows);
    return s + "}";
}

} // namespace

TEST(FilterPolicyTest, HostMatching)
{
    const struct {
        const char* pattern;
        const char* ip;
        // `name` is the resolved host name, if there is one; `ip` is the address text.
        std::optional<QString> name;
        bool match;
    } cases[] = {
        {"*", "anything", std::nullopt, true},
        {"203.0.113.0/24", "203.0.113.5", std::nullopt, true},
        {"203.0.113.0/24", "203.0.114.5", "x.test", false},
        {"203.0.113.0/24", "[::ffff:203.0.113.5]", std::nullopt, true},
        {"2001:DB8::/32", "2001:db8::1", std::nullopt, true},
        {"::/0", "203.0.113.5", std::nullopt, false},
        {"203.0.113.0/33", "203.0.113.5", std::nullopt, false},
        {"203.0.113.0/24", "", std::nullopt, false},
        {"203.0.113.5", " 203.0.113.5 ", std::nullopt, true},
        {"203.0.113.5", "203.0.113.6", "203.0.113.5", false}, // an address pattern looks at the address only
        {"::FFFF:203.0.113.5", "203.0.113.5", std::nullopt, true},
        {"api.site.test", "203.0.113.5", "API.Site.TEST.", true},
        {"API.SITE.TEST", "203.0.113.5", "..api.site.test..", true},
        {"api.site.test", "203.0.113.5", std::nullopt, false},
        {"api.site.test", "api.site.test", std::nullopt, false}, // names never look at the address
        {"api.site.test", "203.0.113.5", "site.test", false},
        {"*.site.test", "x", "site.test", true},
        {"*.site.test", "x", "a.b.site.test", true},
        {"*.site.test", "x", "notsite.test", false},
        {"*.site.test", "x", "site.test.evil", false},
        {"*.site.test", "x", "...", false},
        {"*.", "x", "anything", false},
        {"site.test.", "x", "site.test", false}, // the pattern is taken as written
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterPolicy::hostMatches(c.pattern, c.ip, c.name), c.match)
            << c.pattern << " " << c.ip << " " << qPrintable(c.name.value_or("-"));
}

TEST(FilterPolicyTest, DropDecision)
{
    const FilterRule rangeBlock{"*", "203.0.113.0/24", std::nullopt, "any"}; // 124
    const FilterRule appAllow{"com.a", "*", std::nullopt, "any"};            // 1000
    const FilterRule pathAllow{"/usr/bin/tool", "*", std::nullopt, "any"};
    const FilterRule udpBlock{"*", "*", std::nullopt, "udp"}; // 20
    const FilterRule tcpBlock{"*", "*", std::nullopt, "tcp"}; // 20
    const FilterRule tcpAllow{"*", "*", std::nullopt, "tcp"}; // 20
    const FilterRule sshBlock{"*", "*", 22, "any"};           // 50

    struct Flow {
        QString app = "com.a";
        std::optional<QString> path{};
        QString ip = "203.0.113.5";
        std::optional<QString> name{};
        std::optional<qint64> port = 443;
        QString proto = "tcp";
    };
    const struct {
        const char* what;
        QList<FilterRule> blocks;
        QList<FilterRule> allows;
        Flow flow;
        bool drop;
    } cases[] = {
        {"no rules", {}, {}, {}, false},
        {"no applying block keeps, even with allows", {sshBlock}, {appAllow}, {}, false},
        {"a block and no allow drops", {rangeBlock}, {}, {}, true},
        {"the app's own allow outweighs the range", {rangeBlock}, {appAllow}, {}, false},
        {"other apps are dropped", {rangeBlock}, {appAllow}, {.app = "com.b"}, true},
        {"equal weights drop", {tcpBlock}, {tcpAllow}, {}, true},
        {"an allow that does not apply", {rangeBlock}, {appAllow}, {.app = "com.b", .path = "/usr/bin/x"}, true},
        {"an app path matches", {rangeBlock}, {pathAllow}, {.app = "other.id", .path = "/usr/bin/tool"}, false},
        {"a udp rule covers quic", {udpBlock}, {}, {.proto = "quic"}, true},
        {"a tcp rule does not cover TCP in capitals", {tcpBlock}, {}, {.proto = "TCP"}, false},
        {"a port rule needs the port", {sshBlock}, {}, {.port = std::nullopt}, false},
        {"ports are compared whole", {sshBlock}, {}, {.port = 4294967318LL}, false},
        {"the heaviest of several blocks counts", {udpBlock, rangeBlock, sshBlock}, {tcpAllow}, {}, true},
    };
    for (const auto& c : cases) {
        // The policy is built with version 1 and generated time 0 around the case's rules.
        const FilterPolicy p{1, 0, c.blocks, c.allows};
        const Flow& f = c.flow;
        EXPECT_EQ(p.shouldDrop(f.app, f.path, f.ip, f.name, f.port, f.proto), c.drop) << c.what;
        // The compiled form must give the same answer as the plain policy for every case.
        EXPECT_EQ(CompiledPolicy(p).shouldDrop(f.app, f.path, f.ip, f.name, f.port, f.proto), c.drop) << c.what;
    }
}

TEST(FilterPolicyTest, DocumentRoundTripAndLayout)
{
    // The generated time has a fractional part, the port does not fit in 32 bits, and the app ID
    // contains a quote, so rounding, wide integers and escaping are all exercised.
    const FilterPolicy p{1,
                         1700000000.9,
                         {{"*", "203.0.113.0/24", std::nullopt, "tcp"}, {"com.a", "*.ads.test", 443, "any"}},
                         {{"/usr/bin/t\"q", "*", 4294967739LL, "udp"}}};
    const QByteArray bytes = p.encoded();
    EXPECT_EQ(bytes, QByteArray(R"({
  "allows" : [
    {
      "appID" : "/usr/bin/t\"q",
      "host" : "*",
      "port" : 4294967739,
      "proto" : "udp"
    }
  ],
  "blocks" : [
    {
      "appID" : "*",
      "host" : "203.0.113.0/24",
      "proto" : "tcp"
    },
    {
      "appID" : "com.a",
      "host" : "*.ads.test",
      "port" : 443,
      "proto" : "any"
    }
  ],
  "generated" : "2023-11-14T22:13:20Z",
  "version" : 1
})"));
    FilterPolicy expected = p;
    // The text holds whole seconds only, so decoding gives back the generated time without its .9.
    expected.generated = 1700000000;
    EXPECT_EQ(FilterPolicy::decode(bytes), expected);
    // Decoding and encoding again must give identical bytes.
    EXPECT_EQ(FilterPolicy::decode(bytes).encoded(), bytes);
    EXPECT_EQ(FilterPolicy::fileName, u"PortmoorPolicy.json");

    const FilterPolicy empty;
    // A default policy encodes version 1.
    EXPECT_EQ(FilterPolicy::decode(empty.encoded()).version, 1);
}

TEST(FilterPolicyTest, RefusesWhatItCannotRead)
{
    using K = PolicyReadError::Kind;
    const char* date = "\"2023-11-14T22:13:20Z\"";
    // Any version above 1 is refused as newer, while 0 and negative versions are read.
    EXPECT_EQ(readError(policyText("2", date, "[]", "[]")), K::newerVersion);
    EXPECT_EQ(readError(policyText("99", date, "[]", "[]")), K::newerVersion);
    EXPECT_EQ(FilterPolicy::decode(policyText("0", date, "[]", "[]")).version, 0);
    EXPECT_EQ(FilterPolicy::decode(policyText("-3", date, "[]", "[]")).version, -3);
    const FilterPolicy newer{2, 0, {}, {}};
    EXPECT_EQ(readError(newer.encoded()), K::newerVersion);

    // A missing port and a null port both decode to no port, and an unknown proto such as "x" is
    // still accepted.
    const auto decoded = FilterPolicy::decode(policyText("1", date, R"([{"appID":"*","host":"*","proto":"tcp"}])",
                                                         R"([{"appID":"*","host":"h","port":null,"proto":"x"}])"));
    EXPECT_FALSE(decoded.blocks.at(0).port.has_value());
    EXPECT_FALSE(decoded.allows.at(0).port.has_value());

    // Each of these must be refused as unreadable: empty input, a top level that is not an object,
    // bad or truncated JSON, each missing key, a fractional or string version, a date with a
    // fraction or given as a number, blocks that are not an array or contain non-objects, a
    // missing proto, a string port and a numeric app ID.
    const QByteArray unreadable[] = {
        "",
        "[]",
        "not json",
        "{\"version\":1",
        policyText(nullptr, date, "[]", "[]"),
        policyText("1", nullptr, "[]", "[]"),
        policyText("1", date, nullptr, "[]"),
        policyText("1", date, "[]", nullptr),
        policyText("1.5", date, "[]", "[]"),
        policyText("\"1\"", date, "[]", "[]"),
        policyText("1", "\"2023-11-14T22:13:20.5Z\"", "[]", "[]"),
        policyText("1", "1700000000", "[]", "[]"),
        policyText("1", date, "{}", "[]"),
        policyText("1", date, "[1]", "[]"),
        policyText("1", date, R"([{"appID":"*","host":"*"}])", "[]"),
        policyText("1", date, "[]", R"([{"appID":"*","host":"*","proto":"tcp","port":"22"}])"),
        policyText("1", date, "[]", R"([{"appID":1,"host":"*","proto":"tcp"}])"),
        // A lone surrogate is no text: read back it would be another policy.
        policyText("1", date, "[]", R"([{"appID":"com.\ud800","host":"*","proto":"tcp"}])"),
        policyText("1", date, R"([{"appID":"*","host":"a\udc00b","proto":"tcp"}])", "[]"),
    };
    for (const QByteArray& data : unreadable)
        EXPECT_EQ(readError(data), K::unreadable) << data.constData();
}

TEST(FilterPolicyTest, JsonTextDates)
{
    const struct {
        double seconds;
        const char* text;
    } written[] = {
        {0, "1970-01-01T00:00:00Z"},    {1700000000.999, "2023-11-14T22:13:20Z"},
        {-0.5, "1969-12-31T23:59:59Z"}, // the fraction is dropped towards the past
        {1e18, "9999-12-31T23:59:59Z"}, {-1e18, "0001-01-01T00:00:00Z"},
    };
    for (const auto& c : written) {
        EXPECT_EQ(JsonText::isoUtc(c.seconds), c.text) << c.seconds;
        // Parsing the written text gives the floor of the seconds, clamped to the years 1 to 9999;
        // for example, 1e18 comes back as 253402300799.
        EXPECT_EQ(JsonText::parseIsoUtc(QString::fromLatin1(c.text)),
                  std::floor(std::clamp(c.seconds, -62135596800.0, 253402300799.0)));
    }
    // February 29 is accepted in a leap year.
    EXPECT_EQ(JsonText::parseIsoUtc(u"2024-02-29T12:00:00Z"), 1709208000);
    // Refused: fractions, a missing or numeric zone, lowercase separators, a leading space, month
    // 13, February 29 in a common year, hour 24, minute 60, year 0, a signed year, misplaced
    // digits and empty text.
    for (const char* bad :
         {"2023-11-14T22:13:20.5Z", "2023-11-14T22:13:20", "2023-11-14T22:13:20+00:00", "2023-11-14t22:13:20z",
          " 2023-11-14T22:13:20Z", "2023-13-01T00:00:00Z", "2023-02-29T00:00:00Z", "2023-11-14T24:00:00Z",
          "2023-11-14T23:60:00Z", "0000-01-01T00:00:00Z", "+023-11-14T22:13:20Z", "2023-1-014T22:13:20Z", ""})
        EXPECT_FALSE(JsonText::parseIsoUtc(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(FilterPolicyTest, JsonTextWriter)
{
    // The keys are given out of order to test sorting, and the text holds a quote, a backslash, a
    // newline, a tab, a control character, a slash and a non-ASCII letter.
    const QJsonObject o{{"b", QJsonArray{}}, {"a", QJsonObject{}}, {"text", "q\"\\\n\t\x01/\u00e9"}, {"n", -12},
                        {"f", 1.5},          {"t", true},          {"z", QJsonValue::Null}};
    EXPECT_EQ(JsonText::pretty(o), QByteArray("{\n"
                                              "  \"a\" : {},\n"
                                              "  \"b\" : [],\n"
                                              "  \"f\" : 1.5,\n"
                                              "  \"n\" : -12,\n"
                                              "  \"t\" : true,\n"
                                              "  \"text\" : \"q\\\"\\\\\\n\\t\\u0001/\u00e9\",\n"
                                              "  \"z\" : null\n"
                                              "}"));
    // Qt's own reader must give back the same object from the written text.
    EXPECT_EQ(QJsonDocument::fromJson(JsonText::pretty(o)).object(), o);
}
