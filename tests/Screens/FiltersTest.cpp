/*
 * Tests the list filters behind the live connections and apps screens. LiveFilter::apply keeps
 * rows allowed by the scope and the loopback switch. It then requires every space-separated search
 * term to appear as a literal, case-blind substring of a per-row haystack built from name, host,
 * address, port and protocol. It also finds the selected row and formats row texts.
 * AppsFilter::apply filters app records by status segment and one unsplit search string over name
 * and key, and caps the result at 500. It also supplies segment labels, row texts, button flags
 * and a proposed rule.
 */
#include "Rows.h"

#include "Screens/AppsFilter.h"
#include "Screens/LiveFilter.h"

#include <gtest/gtest.h>

using Rows::Conn;

namespace {

// A small live list in the monitor's order: internet rows with and without
// host names, an IPv6 row, a local-network row, a row without a port and a
// loopback row.
QList<LiveConnection> liveList()
{
    // Each row differs in kind, protocol or port, so each case below isolates one filter rule.
    return {
        Conn{.id = "mail", .app = "Mail", .address = "17.57.146.20", .port = 993, .host = "imap.mail.example"},
        Conn{.id = "web6", .app = "Safari", .address = "2001:db8::1", .port = 443},
        Conn{.id = "nas", .app = "Finder", .address = "192.168.1.5", .port = 548, .kind = AddressKind::privateLAN},
        Conn{.id = "ping", .app = "Ping", .address = "8.8.8.8", .port = std::nullopt, .proto = NetProto::icmp},
        Conn{.id = "lo", .app = "Postgres", .address = "127.0.0.1", .port = 5432, .kind = AddressKind::loopback},
        Conn{.id = "mdns",
             .app = "Bonjour",
             .address = "224.0.0.251",
             .port = 5353,
             .kind = AddressKind::multicast,
             .proto = NetProto::udp},
    };
}

} // namespace

TEST(LiveFilter, ScopeLoopbackAndSearch)
{
    struct Case {
        QString search;
        QString scope;
        bool loopback;
        QStringList expected;
    };
    // Each case is search, scope, loopback switch and the ids kept, in input order. All terms must
    // match, so "mail 443" finds nothing. An unknown scope acts like "all". The internet scope
    // keeps the IPv6 and portless rows but drops multicast. Loopback rows appear only with the
    // switch on.
    const QList<Case> cases{
        {"", "all", false, {"mail", "web6", "nas", "ping", "mdns"}},
        {"", "all", true, {"mail", "web6", "nas", "ping", "lo", "mdns"}},
        {"", "internet", true, {"mail", "web6", "ping"}},
        // Local network never shows loopback, whatever the switch says.
        {"", "local", true, {"nas", "mdns"}},
        {"", "something else", false, {"mail", "web6", "nas", "ping", "mdns"}},
        // Only spaces: no terms, every row the scope allows.
        {"   ", "all", false, {"mail", "web6", "nas", "ping", "mdns"}},
        // Case-blind on both sides; the stored protocol text is searched.
        {"TCP", "all", false, {"mail", "web6", "nas"}},
        {"icmp", "all", false, {"ping"}},
        // Terms in any order and any field.
        {"993 mail", "all", false, {"mail"}},
        {"imap.mail", "all", false, {"mail"}},
        {"mail 443", "all", false, {}},
        // Terms are split at plain spaces only: a tab stays inside the term.
        {"mail\t993", "all", false, {}},
        // Matched literally, never as a pattern.
        {".*", "all", false, {}},
        {"2001:db8::1", "all", false, {"web6"}},
        {"postgres", "all", false, {}},
        {"postgres", "all", true, {"lo"}},
    };
    for (const Case& c : cases) {
        // The options are given positionally as search, scope and loopback switch.
        const auto rows = LiveFilter::apply(liveList(), {c.search, c.scope, c.loopback});
        EXPECT_EQ(Rows::ids(rows), c.expected) << c.search.toStdString() << " / " << c.scope.toStdString();
    }
}

TEST(LiveFilter, HaystackCarriesPortZeroAndTheStoredProtocol)
{
    const LiveConnection ping = Conn{.app = "Ping",
                                     .address = "9.9.9.9",
                                     .port = std::nullopt,
                                     .proto = NetProto::icmp};
    // The haystack joins lowercased name, host, address, port and protocol with single spaces. An
    // absent host leaves a double space and an absent port becomes 0, so searching "0" finds this
    // row.
    EXPECT_EQ(LiveFilter::haystack(ping), "ping  9.9.9.9 0 icmp");
    // The builder's default id is empty, so the single match shows as an empty id.
    EXPECT_EQ(Rows::ids(LiveFilter::apply({ping}, {.search = "0"})), QStringList({""}));
    const LiveConnection quic = Conn{.app = "Ärger",
                                     .address = "9.9.9.9",
                                     .host = "CDN.Example",
                                     .proto = NetProto::quic};
    // Lowercasing reaches non-ASCII letters and the host too.
    EXPECT_EQ(LiveFilter::haystack(quic), "ärger cdn.example 9.9.9.9 443 quic");
    // Marks are not folded away.
    EXPECT_TRUE(LiveFilter::apply({quic}, {.search = "arger"}).isEmpty());
}

TEST(LiveFilter, SelectionIsLookedUpInEveryFilteredRowNotOnlyTheDrawnOnes)
{
    QList<LiveConnection> live;
    // Row 430 lies near the end of the 450 kept rows, so selection must search past however many
    // rows are drawn.
    for (int i = 0; i < 450; ++i)
        live.append(Conn{.id = QString::number(i), .rateIn = double(1000 - i)});
    live.append(Conn{.id = "lo", .kind = AddressKind::loopback});
    const auto rows = LiveFilter::apply(live, {});
    ASSERT_EQ(rows.size(), 450);
    ASSERT_GT(LiveFilter::drawnCap, 0);
    EXPECT_EQ(LiveFilter::selected(rows, QStringLiteral("430")).value_or(LiveConnection()).id, "430");
    // A row the filter hides, an unknown id and no selection give none.
    EXPECT_FALSE(LiveFilter::selected(rows, QStringLiteral("lo")));
    EXPECT_FALSE(LiveFilter::selected(rows, QStringLiteral("gone")));
    EXPECT_FALSE(LiveFilter::selected(rows, std::nullopt));
}

TEST(LiveFilter, RowTexts)
{
    struct Case {
        Conn conn;
        QString line1;
        QString line2;
    };
    // Line one is the host if known, else the address, with ":port" when there is a port. Line two
    // puts the address before the kind label only when a host took its place.
    const QList<Case> cases{
        {Conn{.address = "17.57.146.20", .port = 993, .host = "imap.mail.example"}, "imap.mail.example:993",
         "17.57.146.20 · Internet"},
        {Conn{.address = "17.57.146.20", .port = 993}, "17.57.146.20:993", "Internet"},
        // IPv6 without brackets: the port follows the last colon.
        {Conn{.address = "2001:db8::1", .port = 443}, "2001:db8::1:443", "Internet"},
        {Conn{.address = "192.168.1.5", .port = std::nullopt, .kind = AddressKind::privateLAN}, "192.168.1.5",
         "Your local network"},
        {Conn{.address = "127.0.0.1", .port = 5432, .kind = AddressKind::loopback}, "127.0.0.1:5432",
         "This Mac (loopback)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LiveFilter::destination(c.conn), c.line1);
        EXPECT_EQ(LiveFilter::destinationDetail(c.conn), c.line2);
    }
    // An absent value gives the loading text. Any value, 0.0 here, means rows exist but none
    // match.
    EXPECT_EQ(LiveFilter::emptyText(std::nullopt), "Reading the connection list…");
    EXPECT_EQ(LiveFilter::emptyText(0.0), "No connections match.");
}

TEST(AppsFilter, SegmentAndSearch)
{
    // The key is set to a path here so the search can reach it. The other records keep the
    // builder's key.
    AppRecord mail = Rows::record("Mail", AppStatus::learned, 100);
    mail.key = "/System/Applications/Mail.app";
    const QList<AppRecord> apps{mail, Rows::record("Zoom", AppStatus::new_, 90),
                                Rows::record("curl", AppStatus::suspicious, 80, false),
                                Rows::record("Slack", AppStatus::allowed, 70)};
    struct Case {
        QString filter;
        QString search;
        QStringList expected;
    };
    // Segment names match statuses, with "new" standing for new_. The search is one lowercased
    // piece checked against name, a space and key, so word order matters and a leading space
    // fails.
    const QList<Case> cases{
        {"all", "", {"Mail", "Zoom", "curl", "Slack"}},
        {"learned", "", {"Mail"}},
        {"new", "", {"Zoom"}},
        {"suspicious", "", {"curl"}},
        {"allowed", "", {"Slack"}},
        {"all", "MAIL /SYS", {"Mail"}},
        // One piece, not words.
        {"all", "applications mail", {}},
        // A single space joins name and key, so it matches every app; the
        // search is not trimmed.
        {"all", " ", {"Mail", "Zoom", "curl", "Slack"}},
        {"all", " mail", {}},
        {"all", "/usr/bin", {"curl"}},
        {"all", "[a-z]+", {}},
        {"new", "mail", {}},
    };
    for (const Case& c : cases) {
        QStringList names;
        for (const auto& app : AppsFilter::apply(apps, c.filter, c.search))
            names << app.name;
        EXPECT_EQ(names, c.expected) << c.filter.toStdString() << " / " << c.search.toStdString();
    }
}

TEST(AppsFilter, AtMost500RowsTheLeastRecentlySeenLeftOut)
{
    QList<AppRecord> apps;
    for (int i = 0; i < 501; ++i)
        apps.append(Rows::record(QStringLiteral("App%1").arg(i), AppStatus::learned, 1000.0 - i));
    // App0 gets the highest value and each later app a lower one. The 500 kept run from App0 to
    // App499, and App500 is left out.
    const auto shown = AppsFilter::apply(apps, QStringLiteral("all"), {});
    ASSERT_EQ(shown.size(), 500);
    EXPECT_EQ(shown.first().name, "App0");
    EXPECT_EQ(shown.last().name, "App499");
    // The cap counts matches, not stored apps.
    apps[0].status = AppStatus::new_;
    apps[500].status = AppStatus::new_;
    // App500, beyond the cap in the full list, still comes back when only two apps match.
    EXPECT_EQ(AppsFilter::apply(apps, QStringLiteral("new"), {}).size(), 2);
}

TEST(AppsFilter, LabelsAndRowTexts)
{
    QStringList labels;
    // Each segment pairs a filter value with its label, and only the "all" label carries the
    // total.
    for (const auto& [value, label] : AppsFilter::segments(42))
        labels << value + '=' + label;
    EXPECT_EQ(labels, QStringList({"all=All 42", "new=New", "suspicious=Suspicious", "allowed=Allowed",
                                   "learned=Already here"}));
    ASSERT_FALSE(AppsFilter::segments(0).isEmpty());
    EXPECT_EQ(AppsFilter::segments(0).first().second, "All 0");

    // The total chooses the empty text: nothing stored at all, or nothing matching.
    EXPECT_EQ(AppsFilter::emptyText(0), "No apps recorded yet. Apps appear here as soon as they use the network.");
    EXPECT_EQ(AppsFilter::emptyText(3), "No apps match.");

    AppRecord app = Rows::record("Mail", AppStatus::learned, 0);
    // The kind line is "App", or "Part of macOS" for built-in apps, followed by the bundle ID when
    // there is one. A non-built-in app without one is just "Program".
    EXPECT_EQ(AppsFilter::kindLine(app), "App · com.example.mail");
    app.builtIn = true;
    EXPECT_EQ(AppsFilter::kindLine(app), "Part of macOS · com.example.mail");
    app.bundleID.reset();
    EXPECT_EQ(AppsFilter::kindLine(app), "Part of macOS");
    app.builtIn = false;
    EXPECT_EQ(AppsFilter::kindLine(app), "Program");

    EXPECT_EQ(AppsFilter::pillText(AppStatus::learned), "ALREADY HERE");
    EXPECT_EQ(AppsFilter::totals(app), "12 KB / 3 KB");

    using B = AppsFilter::Buttons;
    // Buttons are three flags. An allowed app loses the first, a suspicious app the second, and
    // new and learned apps keep all three.
    EXPECT_EQ(AppsFilter::buttons(AppStatus::new_), (B{true, true, true}));
    EXPECT_EQ(AppsFilter::buttons(AppStatus::learned), (B{true, true, true}));
    EXPECT_EQ(AppsFilter::buttons(AppStatus::allowed), (B{false, true, true}));
    EXPECT_EQ(AppsFilter::buttons(AppStatus::suspicious), (B{true, false, true}));
}

TEST(AppsFilter, RuleProposedForAnApp)
{
    // The proposed rule is unsaved (id 0) and enabled. It is keyed by the app's key, applies to
    // any host, port and protocol, and only alerts.
    const Rule r = AppsFilter::ruleFor(Rows::record("Zoom", AppStatus::new_, 0));
    EXPECT_EQ(r.id, 0);
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.appKey, "com.example.zoom");
    EXPECT_EQ(r.appName, "Zoom");
    EXPECT_EQ(r.host, "*");
    EXPECT_FALSE(r.port);
    EXPECT_EQ(r.proto, "any");
    EXPECT_EQ(r.action, RuleAction::alert);
    EXPECT_EQ(r.note, "");
    // created is the current time in seconds, checked to within 5 seconds.
    EXPECT_NEAR(r.created, QDateTime::currentMSecsSinceEpoch() / 1000.0, 5);
}
