/*
 * Checks RuleTesting, which tells which rule would decide a typed app, destination and port and
 * what text to show for it. It also checks the connection facts RuleTesting builds from those
 * typed inputs. Finally it checks AppPicker's entry list and naming. result() returns nothing for
 * an empty destination. When no enabled rule matches, it returns a result without a rule and with
 * noMatchText. Otherwise it returns "Decided by: " plus the rule's summary, flagged pending for
 * the block decisions in these cases.
 */
#include "Screens/RuleTesting.h"
#include "SelfTest/RuleFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using VellSelfTest::rule;

// This key is the one given to the Mail rule and to the "app picked" cases.
const QString mailKey = QStringLiteral("com.example.Mail");

// One of each kind of destination, a port rule, a UDP-only rule and a
// switched-off rule; no rule for any app and any host.
const QList<Rule> rules{
    [] {
        // The name is set so the rule's summary reads "Mail" rather than its key.
        Rule mail = rule(1, mailKey, "mail.example.net", RuleAction::block);
        mail.appName = QStringLiteral("Mail");
        return mail;
    }(),
    rule(2, "*", "*.example.org", RuleAction::allow),
    rule(3, "*", "203.0.113.0/24", RuleAction::alert),
    rule(4, "*", "203.0.113.9", RuleAction::block),
    rule(5, "*", "api.example.com", RuleAction::alert, 443),
    rule(6, "*", "udp.example.com", RuleAction::alert, {}, "udp"),
    rule(7, "*", "off.example.com", RuleAction::block, {}, "any", false),
    rule(8, "*", "tcp.example.com", RuleAction::alert, {}, "tcp"),
    rule(10, "*", "news.example.com", RuleAction::allow),
};

// Adds rule 9, an alert for any app and any host. The cases use it to show that an app rule or
// exact destination still wins over it, and that a switched-off rule falls through to it.
QList<Rule> withAnywhere()
{
    QList<Rule> list = rules;
    list.append(rule(9, "*", "*", RuleAction::alert));
    return list;
}

} // namespace

TEST(RuleTesting, DecisionsAndTexts)
{
    // This is what the table expects when result() returns nothing at all, as distinct from
    // noMatch.
    const QString none = QStringLiteral("(no line)");
    const QString noMatch = RuleTesting::noMatchText;
    const struct {
        const char* what;
        QList<Rule> rules;
        QString app, host, port;
        QString text;
        bool pending = false;
    } cases[] = {
        {"empty destination shows nothing", rules, "*", "", "443", none},
        {"empty destination, picked app", rules, mailKey, "", "", none},
        {"no rules", {}, "*", "example.com", "", noMatch},
        {"unknown name", rules, "*", "unknown.test", "", noMatch},
        {"rule for anywhere", withAnywhere(), "*", "unknown.test", "", "Decided by: Alert me: Any app \u2192 Anywhere"},
        {"app rule, app picked", rules, mailKey, "mail.example.net", "",
         "Decided by: Block: Mail \u2192 mail.example.net", true},
        {"app rule, any app", rules, "*", "mail.example.net", "", noMatch},
        {"app rule beats anywhere", withAnywhere(), mailKey, "mail.example.net", "",
         "Decided by: Block: Mail \u2192 mail.example.net", true},
        {"domain rule, sub-name", rules, "*", "www.example.org", "", "Decided by: Allow: Any app \u2192 *.example.org"},
        {"domain rule, the domain itself", rules, "*", "example.org", "",
         "Decided by: Allow: Any app \u2192 *.example.org"},
        {"capitals and a final dot", rules, "*", "WWW.Example.ORG.", "",
         "Decided by: Allow: Any app \u2192 *.example.org"},
        {"exact name", rules, "*", "NEWS.example.com.", "", "Decided by: Allow: Any app \u2192 news.example.com"},
        {"a blank before a name", rules, "*", " news.example.com", "", noMatch},
        {"a blank after a name", rules, "*", "news.example.com ", "", noMatch},
        {"address inside a range", rules, "*", "203.0.113.50", "",
         "Decided by: Alert me: Any app \u2192 203.0.113.0/24"},
        {"address with blanks is still an address", rules, "*", " 203.0.113.50 ", "",
         "Decided by: Alert me: Any app \u2192 203.0.113.0/24"},
        {"exact address beats its range", rules, "*", "203.0.113.9", "",
         "Decided by: Block: Any app \u2192 203.0.113.9", true},
        {"address outside the range", rules, "*", "198.51.100.7", "", noMatch},
        {"IPv6 address is no name", rules, "*", "[2001:db8::1]", "", noMatch},
        {"port matches", rules, "*", "api.example.com", "443",
         "Decided by: Alert me: Any app \u2192 api.example.com port 443"},
        {"port with a plus sign", rules, "*", "api.example.com", "+443",
         "Decided by: Alert me: Any app \u2192 api.example.com port 443"},
        {"no port text", rules, "*", "api.example.com", "", noMatch},
        {"other port", rules, "*", "api.example.com", "80", noMatch},
        {"port then a blank", rules, "*", "api.example.com", "443 ", noMatch},
        {"a blank then the port", rules, "*", "api.example.com", " 443", noMatch},
        {"letter among the digits", rules, "*", "api.example.com", "44a3", noMatch},
        {"hexadecimal", rules, "*", "api.example.com", "0x1bb", noMatch},
        {"full-width digits", rules, "*", "api.example.com", "\uFF14\uFF14\uFF13", noMatch},
        {"2^64 + 443 does not wrap", rules, "*", "api.example.com", "18446744073709552059", noMatch},
        {"2^32 + 443 is not 443", rules, "*", "api.example.com", "4294967739", noMatch},
        {"UDP-only rule never decides", rules, "*", "udp.example.com", "", noMatch},
        {"TCP rule decides", rules, "*", "tcp.example.com", "",
         "Decided by: Alert me: Any app \u2192 tcp.example.com (TCP)"},
        {"switched-off rule never decides", rules, "*", "off.example.com", "", noMatch},
        {"switched-off rule, next candidate", withAnywhere(), "*", "off.example.com", "",
         "Decided by: Alert me: Any app \u2192 Anywhere"},
    };
    // The pending flag is compared as false whenever result() returns nothing.
    for (const auto& c : cases) {
        const auto result = RuleTesting::result(c.rules, c.app, c.host, c.port);
        EXPECT_EQ(result ? result->text : none, c.text) << c.what;
        EXPECT_EQ(result && result->pending, c.pending) << c.what;
        // A rule is attached exactly when the text is not the no-match text.
        if (result) {
            EXPECT_EQ(result->rule.has_value(), c.text != noMatch) << c.what;
        }
    }
}

TEST(RuleTesting, FactsCarryTheInputsAsTyped)
{
    // Address text goes to remoteIP exactly as typed, blanks and zone included, with no host name.
    // Anything else becomes the host name unchanged. The port parses to a 64-bit value without a
    // range check: "0" and "-5" survive, "9223372036854775807" is the maximum, and one more, "+"
    // or "+-1" give no port.
    const struct {
        QString host, port;
        QString ip;
        std::optional<QString> name;
        std::optional<qint64> portValue;
    } cases[] = {
        {"Example.com.", "", "", QStringLiteral("Example.com."), {}},
        {" 203.0.113.5", "0", " 203.0.113.5", {}, 0},
        {"fe80::1%en0", "-5", "fe80::1%en0", {}, -5},
        {"host", "9223372036854775807", "", QStringLiteral("host"), std::numeric_limits<qint64>::max()},
        {"host", "-9223372036854775808", "", QStringLiteral("host"), std::numeric_limits<qint64>::min()},
        {"host", "9223372036854775808", "", QStringLiteral("host"), {}},
        {"host", "+", "", QStringLiteral("host"), {}},
        {"host", "+-1", "", QStringLiteral("host"), {}},
    };
    for (const auto& c : cases) {
        const ConnectionFacts f = RuleTesting::facts(QStringLiteral("k"), c.host, c.port);
        EXPECT_EQ(f.appKey, "k");
        EXPECT_EQ(f.remoteIP, c.ip) << c.host.toStdString();
        EXPECT_EQ(f.hostName, c.name) << c.host.toStdString();
        EXPECT_EQ(f.port, c.portValue) << c.port.toStdString();
        // Every case yields TCP, whatever was typed.
        EXPECT_EQ(f.proto, NetProto::tcp);
    }
}

namespace {

// Keys are "/opt/appN/run" and names are "App N", in index order, so a cap keeps the lowest
// numbers.
QList<AppRecord> appList(int count)
{
    QList<AppRecord> apps;
    for (int i = 0; i < count; ++i) {
        AppRecord a;
        a.key = QStringLiteral("/opt/app%1/run").arg(i);
        a.name = QStringLiteral("App %1").arg(i);
        apps.append(a);
    }
    return apps;
}

QStringList labels(const QList<AppPicker::Entry>& entries)
{
    QStringList list;
    for (const auto& e : entries)
        list << e.label + u'=' + e.key;
    return list;
}

} // namespace

// A cap lets through only the first apps of the list, after "Any app". A selected key past the cap
// is appended under the store's name. A key the store lacks is appended under the rule's name, or
// under its last path part ("gone") when that name is empty.
TEST(AppPicker, EntriesAndTheExtraEntryForAnUnlistedApp)
{
    const QList<AppRecord> apps = appList(3);
    const struct {
        const char* what;
        qsizetype cap;
        QString selected, selectedName;
        QStringList expected;
    } cases[] = {
        {"any app", 3, "*", "", {"Any app=*", "App 0=/opt/app0/run", "App 1=/opt/app1/run", "App 2=/opt/app2/run"}},
        {"cap keeps the most recent", 2, "*", "", {"Any app=*", "App 0=/opt/app0/run", "App 1=/opt/app1/run"}},
        {"selected among those shown",
         2,
         "/opt/app1/run",
         "Old name",
         {"Any app=*", "App 0=/opt/app0/run", "App 1=/opt/app1/run"}},
        {"selected beyond the cap takes the store's name",
         2,
         "/opt/app2/run",
         "Old name",
         {"Any app=*", "App 0=/opt/app0/run", "App 1=/opt/app1/run", "App 2=/opt/app2/run"}},
        {"unknown app keeps the rule's name",
         2,
         "/usr/bin/gone",
         "Gone tool",
         {"Any app=*", "App 0=/opt/app0/run", "App 1=/opt/app1/run", "Gone tool=/usr/bin/gone"}},
        {"unknown app without a name",
         1,
         "/usr/bin/gone",
         "",
         {"Any app=*", "App 0=/opt/app0/run", "gone=/usr/bin/gone"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels(AppPicker::entries(apps, c.cap, c.selected, c.selectedName)), c.expected) << c.what;

    // 401 entries ending at app399 mean the editor's cap admits 400 apps beside "Any app"; the
    // tester's 301 entries mean 300 apps.
    const QList<AppRecord> many = appList(401);
    const auto shown = AppPicker::entries(many, AppPicker::editorCap, "*");
    ASSERT_EQ(shown.size(), 401);
    EXPECT_EQ(shown.last().key, "/opt/app399/run");
    EXPECT_EQ(AppPicker::entries(many, AppPicker::testerCap, "*").size(), 301);
    // Selecting app400, just past the editor's cap, adds it as a last entry with its store name.
    ASSERT_FALSE(AppPicker::entries(many, AppPicker::editorCap, "/opt/app400/run").isEmpty());
    EXPECT_EQ(AppPicker::entries(many, AppPicker::editorCap, "/opt/app400/run").last(),
              (AppPicker::Entry{"App 400", "/opt/app400/run"}));
}

// A known key takes its store name even past any cap (App 450 of 500). An unknown path takes its
// last part, ignoring a trailing slash ("/usr/bin/" gives "bin"). A key without a slash stays
// whole, and "/" stays "/".
TEST(AppPicker, NameOnChoosing)
{
    const QList<AppRecord> apps = appList(500);
    const struct {
        QString key, name;
    } cases[] = {
        {"*", "Any app"},
        {"/opt/app3/run", "App 3"},
        {"/opt/app450/run", "App 450"},
        {"/Applications/Tool.app", "Tool.app"},
        {"/usr/bin/", "bin"},
        {"com.example.thing", "com.example.thing"},
        {"/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppPicker::nameFor(apps, c.key), c.name) << c.key.toStdString();
}
