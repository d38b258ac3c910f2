/*
 * Checks the Rule value type: action names and safety order, a default rule's fields, and the
 * summary and field texts shown to the user. It also covers validate()'s tidying of host and app
 * key with the messages it throws, the shortening of a long refused host in those messages, and
 * the JSON round trip along with the inputs fromJson refuses. validate() signals refusal by
 * throwing a VellError of kind invalid, which validationError turns into the message text. The
 * rule is tidied in place even when validation then refuses it.
 */
#include "Store/Rule.h"
#include "Shared/VellError.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Expected refusal for a host that is neither a name, an address nor a range, quoted in curly
// quotation marks and followed by examples.
QString hostMessage(const QString& host)
{
    return QString::fromUtf8("\u201c") + host +
           QString::fromUtf8("\u201d is not a host name, address or range. Examples: site.test, *.site.test, "
                             "192.0.2.10, 203.0.113.0/24.");
}

// Takes the rule by reference so callers can inspect how validate() rewrote it. A thrown error of
// any other kind fails the EXPECT inside.
std::optional<QString> validationError(Rule& rule)
{
    try {
        rule.validate();
        return std::nullopt;
    } catch (const VellError& e) {
        EXPECT_EQ(e.kind(), VellError::Kind::invalid);
        return e.text();
    }
}

} // namespace

TEST(RuleTest, ActionsAndDefaults)
{
    const struct {
        RuleAction action;
        const char* text;
        const char* title;
        int safety;
    } cases[] = {
        {RuleAction::allow, "allow", "Allow", 0},
        {RuleAction::alert, "alert", "Alert me", 1},
        {RuleAction::block, "block", "Block", 2},
    };
    // The index doubles as the position in allCases, so the table must stay in allCases order.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(RuleActions::allCases[i], c.action);
        EXPECT_EQ(RuleActions::text(c.action), c.text);
        EXPECT_EQ(RuleActions::fromText(c.text), c.action);
        EXPECT_EQ(RuleActions::title(c.action), c.title);
        EXPECT_EQ(RuleActions::safety(c.action), c.safety);
    }
    // fromText matches exactly: capitalised, unknown, empty and padded texts all give nullopt.
    for (const char* bad : {"Block", "deny", "", "allow "})
        EXPECT_FALSE(RuleActions::fromText(bad).has_value()) << bad;

    // A new Rule takes its creation time from the clock, which is held at noon here.
    const auto clock = TestSupport::Scoped::clock(TestSupport::noon);
    const Rule r;
    EXPECT_EQ(r.id, 0);
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.appKey, "*");
    EXPECT_EQ(r.appName, "Any app");
    EXPECT_EQ(r.host, "*");
    EXPECT_FALSE(r.port.has_value());
    EXPECT_EQ(r.proto, "any");
    EXPECT_EQ(r.action, RuleAction::alert);
    EXPECT_EQ(r.created, TestSupport::noon);
}

TEST(RuleTest, DisplayTexts)
{
    // The summary joins the action title, the app name, an arrow and the place. The port and the
    // upper-case protocol are added only when set.
    Rule r{.host = "*", .port = 22, .proto = "tcp", .action = RuleAction::block};
    EXPECT_EQ(r.summary(), QString::fromUtf8("Block: Any app \u2192 Anywhere port 22 (TCP)"));
    EXPECT_EQ(r.portText(), "22");
    EXPECT_EQ(r.protoText(), "TCP");
    EXPECT_FALSE(r.isEnforced());

    // A default rule reads as any app, anywhere, any port, with the any protocol shown as TCP &
    // UDP.
    const Rule plain;
    EXPECT_EQ(plain.summary(), QString::fromUtf8("Alert me: Any app \u2192 Anywhere"));
    EXPECT_EQ(plain.hostText(), "Anywhere");
    EXPECT_EQ(plain.portText(), "Any port");
    EXPECT_EQ(plain.protoText(), "TCP & UDP");
    EXPECT_TRUE(plain.isEnforced());

    const Rule app{.appKey = "com.example.mail",
                   .appName = "Mail",
                   .host = "*.site.test",
                   .proto = "udp",
                   .action = RuleAction::allow};
    EXPECT_EQ(app.summary(), QString::fromUtf8("Allow: Mail \u2192 *.site.test (UDP)"));
    EXPECT_TRUE(app.isEnforced());
}

TEST(RuleTest, ValidationTidiesAndRefuses)
{
    // 63 is the longest label accepted and 253 the longest name: labels of 63, 63, 63 and 61 plus
    // three dots.
    const QString label63 = QString(63, u'a');
    const QString name253 = label63 + u'.' + QString(63, u'b') + u'.' + QString(63, u'c') + u'.' + QString(61, u'd');
    ASSERT_EQ(name253.size(), 253);
    // This label of 126 UTF-16 units is accepted, so label length is not counted in raw code
    // units.
    const QString decomposed63 = QString(QStringLiteral("e\u0301")).repeated(63); // 126 code units

    // Tidying trims white space, lowercases and drops one trailing dot: "  *.Site.TEST. " becomes
    // "*.site.test", "host.." keeps one dot and "*." becomes "*". An empty or blank host becomes
    // "*", but "." tidies to an empty host and is refused.
    const struct {
        QString host;
        QString appKey;
        // Ports must lie from 1 to 65535 judged on the full 64-bit value, so 2^32 + 443 is refused
        // instead of passing as 443.
        std::optional<qint64> port;
        // Protocol text is case-sensitive: only any, tcp and udp pass, so TCP and icmp are
        // refused.
        QString proto;
        // An allow rule for any app and host "*" is refused even when narrowed by port or
        // protocol. The same rule as a block passes, as does one with an app or a host.
        RuleAction action;
        // The host after tidying, expected whether or not validation then refuses the rule.
        QString tidiedHost;
        QString error; // empty when accepted
    } cases[] = {
        {"  *.Site.TEST. ", "com.a", {}, "any", RuleAction::allow, "*.site.test", ""},
        {"", "com.a", {}, "any", RuleAction::allow, "*", ""},
        {" \t\n", "*", {}, "any", RuleAction::alert, "*", ""},
        {"*.", "*", {}, "any", RuleAction::alert, "*", ""},
        {".", "*", {}, "any", RuleAction::alert, "", hostMessage("")},
        {"host..", "*", {}, "any", RuleAction::alert, "host.", ""},
        {"a..b.test", "*", {}, "any", RuleAction::alert, "a..b.test", ""},
        {".lead.test", "*", {}, "any", RuleAction::alert, ".lead.test", ""},
        {"999.1.1.1", "*", {}, "any", RuleAction::alert, "999.1.1.1", ""},
        {"a.*.com", "*", {}, "any", RuleAction::alert, "a.*.com", hostMessage("a.*.com")},
        {"*.*.test", "*", {}, "any", RuleAction::alert, "*.*.test", hostMessage("*.*.test")},
        {"Bad Host!", "*", {}, "any", RuleAction::alert, "bad host!", hostMessage("bad host!")},
        {"a\tb.test", "*", {}, "any", RuleAction::alert, "a\tb.test", hostMessage("a\tb.test")},
        {"under_score-ok.test", "*", {}, "any", RuleAction::alert, "under_score-ok.test", ""},
        {"B\u00dcCHER.example", "*", {}, "any", RuleAction::alert, "b\u00fccher.example", ""},
        {"\u65e5\u672c.jp", "*", {}, "any", RuleAction::alert, "\u65e5\u672c.jp", ""},
        {"\U0001F600.test",
         "*",
         {},
         "any",
         RuleAction::alert,
         "\U0001F600.test",
         hostMessage(QString::fromUtf8("\U0001F600.test"))},
        {decomposed63 + ".test", "*", {}, "any", RuleAction::alert, decomposed63 + ".test", ""},
        {label63 + ".test", "*", {}, "any", RuleAction::alert, label63 + ".test", ""},
        {label63 + "a.test", "*", {}, "any", RuleAction::alert, label63 + "a.test", hostMessage(label63 + "a.test")},
        {name253, "*", {}, "any", RuleAction::alert, name253, ""},
        {name253 + "z", "*", {}, "any", RuleAction::alert, name253 + "z", hostMessage(name253.left(80) + u'\u2026')},
        {"*." + name253, "*", {}, "any", RuleAction::alert, "*." + name253, ""},
        {"[2001:DB8::1]", "*", {}, "any", RuleAction::alert, "[2001:db8::1]", ""},
        {"192.0.2.10", "*", {}, "any", RuleAction::alert, "192.0.2.10", ""},
        {"203.0.113.0/24", "*", {}, "any", RuleAction::alert, "203.0.113.0/24", ""},
        {"2001:DB8::/32", "*", {}, "any", RuleAction::alert, "2001:db8::/32", ""},
        {"203.0.113.0/33",
         "*",
         {},
         "any",
         RuleAction::alert,
         "203.0.113.0/33",
         QString::fromUtf8("\u201c203.0.113.0/33\u201d is not a valid network range. Use a form like "
                           "203.0.113.0/24 or 2001:db8::/32.")},
        {"site.test", "*", 0, "any", RuleAction::alert, "site.test", "A port must be a number from 1 to 65535."},
        {"site.test", "*", 65536, "any", RuleAction::alert, "site.test", "A port must be a number from 1 to 65535."},
        {"site.test", "*", 4294967739LL, "any", RuleAction::alert, "site.test",
         "A port must be a number from 1 to 65535."}, // 2^32 + 443 must not pass as 443
        {"site.test", "*", -443, "any", RuleAction::alert, "site.test", "A port must be a number from 1 to 65535."},
        {"site.test", "*", 1, "tcp", RuleAction::alert, "site.test", ""},
        {"site.test", "*", 65535, "udp", RuleAction::alert, "site.test", ""},
        {"site.test", "*", {}, "TCP", RuleAction::alert, "site.test", "Protocol must be Any, TCP or UDP."},
        {"site.test", "*", {}, "icmp", RuleAction::alert, "site.test", "Protocol must be Any, TCP or UDP."},
        // Checks run in order: the protocol is reported before the port, after the host was tidied.
        {" Bad Host ", "*", 0, "x", RuleAction::allow, "bad host", "Protocol must be Any, TCP or UDP."},
        {"*", "*", 443, "tcp", RuleAction::allow, "*",
         "A rule that allows every app to connect anywhere would hide all new-app alerts. Pick an app or a "
         "destination."},
        {"*",
         "   ",
         {},
         "any",
         RuleAction::allow,
         "*",
         "A rule that allows every app to connect anywhere would hide all new-app alerts. Pick an app or a "
         "destination."},
        {"*", "*", 443, "tcp", RuleAction::block, "*", ""},
        {"*", "com.a", {}, "any", RuleAction::allow, "*", ""},
        {"site.test", "*", {}, "any", RuleAction::allow, "site.test", ""},
    };
    for (const auto& c : cases) {
        Rule r{.appKey = c.appKey,
               .appName = "Some App",
               .host = c.host,
               .port = c.port,
               .proto = c.proto,
               .action = c.action};
        const auto error = validationError(r);
        EXPECT_EQ(error.value_or(QString()), c.error) << qPrintable(c.host);
        EXPECT_EQ(r.host, c.tidiedHost) << qPrintable(c.host);
        // The app key is trimmed and a blank key becomes "*". appName is replaced by "Any app"
        // only when the key is "*", and kept otherwise.
        const QString key = c.appKey.trimmed().isEmpty() ? QStringLiteral("*") : c.appKey.trimmed();
        EXPECT_EQ(r.appKey, key);
        EXPECT_EQ(r.appName, key == u"*" ? QStringLiteral("Any app") : QStringLiteral("Some App"));
    }

    // A padded key with all other fields defaulted validates and comes back trimmed.
    Rule spaced{.appKey = " com.a ", .host = "site.test"};
    spaced.validate();
    EXPECT_EQ(spaced.appKey, "com.a");
}

// A refused host is quoted in the message; a long one only by its start, cut
// between whole characters, so that the message stays a sentence.
TEST(RuleTest, ALongRefusedHostIsQuotedShort)
{
    const QString rangeTail = QStringLiteral("/8");
    // One base letter carrying 1000 combining marks forms a single character, far longer than the
    // cut.
    const QString stacked = u'a' + QString(1000, QChar(0x0301)); // one character of 1001 units
    // The joined sequence counts as one character, so the cut never splits it.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"); // 11 units
    const QString hundredKB = QString(100 * 1024, u'a') + ".test";
    // The cases show the cut rule: at most 80 characters and 320 UTF-16 units, stopping before the
    // first character that would pass either limit. 29 families (319 units) fit but 30 (330) do
    // not. A single character longer than 320 units is cut at 320 units, but never between the
    // halves of a surrogate pair.
    const struct {
        QString host;
        QString shown; // between the quotation marks
    } cases[] = {
        {hundredKB, QString(80, u'a') + u'\u2026'},
        {QString(80, u'b') + "!", QString(80, u'b') + u'\u2026'},
        {QString(79, u'b') + "!", QString(79, u'b') + "!"},
        {QString::fromUtf8("\U0001F600").repeated(81), QString::fromUtf8("\U0001F600").repeated(80) + u'\u2026'},
        {QString::fromUtf8("e\u0301").repeated(81), QString::fromUtf8("e\u0301").repeated(80) + u'\u2026'},
        {family.repeated(40), family.repeated(29) + u'\u2026'}, // at most 320 units
        // A character that would end at unit 320 but for its mark beyond it.
        {family.repeated(29) + u'a' + QString::fromUtf8("\U0001F3FB") + family, family.repeated(29) + u'\u2026'},
        {stacked + rangeTail, stacked.left(320) + u'\u2026'},
        // A mark outside the first plane where the cut falls: never half of it.
        {u'a' + QString(318, QChar(0x0301)) + QString::fromUtf8("\U0001F3FB") + QString(9, QChar(0x0301)) + rangeTail,
         u'a' + QString(318, QChar(0x0301)) + u'\u2026'},
    };
    for (const auto& c : cases) {
        Rule r{.host = c.host};
        const QString message = validationError(r).value_or(QString());
        const QString quoted = u'\u201c' + c.shown + u'\u201d';
        EXPECT_TRUE(message.startsWith(quoted + " is not a ")) << qPrintable(message.left(400));
        // Only the shortened quote enters the message, so even the 100 KB host yields a message
        // under 500 units.
        EXPECT_LT(message.size(), 500);
    }
}

TEST(RuleTest, JsonForm)
{
    // A fractional created time and a non-ASCII note test what the round trip drops and how it
    // encodes text.
    const Rule r{.id = 7,
                 .enabled = false,
                 .appKey = "com.a",
                 .appName = "A",
                 .host = "*.site.test",
                 .port = 443,
                 .proto = "tcp",
                 .action = RuleAction::block,
                 .note = "n\u00f6te",
                 .created = 1700000000.75};
    const QJsonObject o = r.toJson();
    // created is written as whole-second UTC text, so the .75 is lost and the read-back rule is
    // compared with created truncated.
    EXPECT_EQ(o.value("created").toString(), "2023-11-14T22:13:20Z");
    EXPECT_EQ(o.value("action").toString(), "block");
    auto back = Rule::fromJson(o);
    ASSERT_TRUE(back.has_value());
    Rule expected = r;
    expected.created = 1700000000;
    EXPECT_EQ(*back, expected);

    // "port" is written only when set; missing or null reads as none.
    Rule noPort = r;
    noPort.port.reset();
    EXPECT_FALSE(noPort.toJson().contains("port"));
    // An absent port and a JSON null both read back as no port.
    for (const QJsonValue& v : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null)}) {
        QJsonObject p = o;
        if (v.isUndefined())
            p.remove("port");
        else
            p.insert("port", v);
        ASSERT_TRUE(Rule::fromJson(p).has_value());
        EXPECT_FALSE(Rule::fromJson(p)->port.has_value());
    }

    // Replaces one key of the full object, or removes it for Undefined, then reads the result
    // back.
    const auto read = [&](const char* key, const QJsonValue& value) {
        QJsonObject p = o;
        if (value.isUndefined())
            p.remove(key);
        else
            p.insert(key, value);
        return Rule::fromJson(p);
    };
    // A wide port is kept as it is for validation to refuse, never cut down.
    const auto doc = QJsonDocument::fromJson(R"({"port": 4294967739})");
    ASSERT_TRUE(read("port", doc.object().value("port")).has_value());
    EXPECT_EQ(read("port", doc.object().value("port"))->port, 4294967739LL);

    // Each entry breaks one key of an otherwise valid object, so any nullopt is due to that key.
    // Missing or mistyped fields are refused, with no strings for numbers or booleans and no
    // fractional or oversized ids and ports. action must be an exact name, and created must be
    // whole-second UTC text, not a number.
    const struct {
        const char* key;
        QJsonValue value;
    } unreadable[] = {
        {"action", "deny"},
        {"action", "Block"},
        {"action", QJsonValue::Undefined},
        {"id", QJsonValue::Undefined},
        {"id", 1.5},
        {"id", "7"},
        {"enabled", "true"},
        {"enabled", 1},
        {"appKey", QJsonValue::Null},
        {"appName", 3},
        {"host", QJsonValue::Undefined},
        {"proto", QJsonValue::Undefined},
        {"note", QJsonValue::Undefined},
        {"port", "443"},
        {"port", 443.5},
        {"port", 1e300},
        {"created", QJsonValue::Undefined},
        {"created", 1700000000},
        {"created", "2023-11-14T22:13:20.5Z"},
        {"created", "2023-11-14 22:13:20Z"},
    };
    for (const auto& c : unreadable)
        EXPECT_FALSE(read(c.key, c.value).has_value()) << c.key;
    // A JSON value that is not an object is refused as well.
    EXPECT_FALSE(Rule::fromJson(QJsonValue(QJsonArray{})).has_value());
}
