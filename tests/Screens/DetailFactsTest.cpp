/*
 * Checks the text builders of the connection detail and listening panels. They produce the ordered
 * label/value facts for one connection, the port and protocol line, and the network owner section
 * and the form it takes. They also produce the listening chips with their count and row grouping.
 * Connections come from the Rows::Conn builder. Its defaults supply the program, process, state,
 * start time and byte totals the expected facts show.
 */
#include "Rows.h"

#include "Screens/DetailFacts.h"
#include "Screens/ListeningPanel.h"
#include "Store/Fmt.h"

#include <gtest/gtest.h>

using Rows::Conn;

TEST(DetailFacts, FactsInOrder)
{
    LiveConnection conn = Conn{.address = "17.57.146.20", .port = 993, .host = "imap.mail.example"};
    using Facts = QList<std::pair<QString, QString>>;
    // The destination shows host then address on separate lines. The port line adds a service name
    // when the port has one.
    EXPECT_EQ(DetailFacts::facts(conn), (Facts{{"Program", "/Applications/Mail.app"},
                                               {"Process", "Mail (process id 321)"},
                                               {"Destination", "imap.mail.example\n17.57.146.20"},
                                               {"Port / protocol", "993 · TCP · Secure email (IMAPS)"},
                                               {"What it is", "Internet"},
                                               {"State", "Established"},
                                               {"Since", Fmt::time(TestSupport::noon)},
                                               {"Bytes so far", "↓ 12 KB   ↑ 3 KB"}}));

    // What macOS did not say, in plain words.
    conn = Conn{.address = "192.168.1.5",
                .port = std::nullopt,
                .kind = AddressKind::privateLAN,
                .proto = NetProto::udp};
    // With the path cleared, the Program fact falls back to a plain notice.
    conn.app.path.clear();
    const Facts facts = DetailFacts::facts(conn);
    EXPECT_EQ(facts[0].second, "Not available (macOS didn't say)");
    EXPECT_EQ(facts[2].second, "192.168.1.5");
    // A missing port reads as "any".
    EXPECT_EQ(facts[3].second, "any · UDP");
    EXPECT_EQ(facts[4].second, "Your local network");
    EXPECT_EQ(facts[5].second, "—");
}

TEST(DetailFacts, PortAndProtocol)
{
    // The protocol is shown upper-cased, OTHER included. A service name is added only for a named
    // port: 8000 has none, while 53 keeps its name even over another protocol.
    const QList<std::pair<Conn, QString>> cases{
        {Conn{.port = 443}, "443 · TCP · Secure web (HTTPS)"},
        {Conn{.port = 8000, .proto = NetProto::udp}, "8000 · UDP"},
        {Conn{.port = std::nullopt, .proto = NetProto::quic}, "any · QUIC"},
        {Conn{.port = 53, .proto = NetProto::other}, "53 · OTHER · DNS (name lookups)"},
    };
    for (const auto& [conn, text] : cases)
        EXPECT_EQ(DetailFacts::portAndProtocol(conn), text);
}

TEST(DetailFacts, OwnerSection)
{
    OwnerInfo owner;
    owner.name = "APPLE-NET";
    owner.org = "Apple Inc.";
    owner.country = "US";
    owner.start = "17.0.0.0";
    owner.end = "17.255.255.255";
    owner.registry = "rdap.arin.net";
    // Organisation and country come first, then the network name with its address range, then the
    // source, each on its own line.
    EXPECT_EQ(DetailFacts::ownerText(owner),
              "Apple Inc. · US\nNetwork APPLE-NET (17.0.0.0 – 17.255.255.255)\nSource: rdap.arin.net");

    using F = DetailFacts::OwnerForm;
    const LiveConnection internet = Conn{};
    // A known owner wins over a running lookup.
    EXPECT_EQ(DetailFacts::ownerForm(internet, true, true), F::known);
    // Without a known owner, a running lookup shows the asking form and no lookup shows a button.
    EXPECT_EQ(DetailFacts::ownerForm(internet, false, true), F::asking);
    EXPECT_EQ(DetailFacts::ownerForm(internet, false, false), F::button);
    // Every address kind other than public hides the owner section, even with an owner known and a
    // lookup running.
    for (AddressKind kind : AddressKinds::allCases) {
        if (kind == AddressKind::publicNet)
            continue;
        const LiveConnection other = Conn{.kind = kind};
        EXPECT_EQ(DetailFacts::ownerForm(other, true, true), F::hidden) << AddressKinds::label(kind).toStdString();
    }
}

TEST(ListeningPanel, ChipsAndCount)
{
    const auto socket = [](const QString& name, NetProto proto, qint64 port, const QString& address) {
        ListeningSocket s;
        s.app = Rows::app(name);
        s.proto = proto;
        s.port = port;
        s.address = address;
        return s;
    };
    // Loopback addresses, IPv4 or IPv6, add the this-Mac-only note. The wildcard and an unparsable
    // address do not.
    EXPECT_EQ(ListeningPanel::chipText(socket("Postgres", NetProto::tcp, 5432, "127.0.0.1")),
              "Postgres · TCP 5432 (this Mac only)");
    EXPECT_EQ(ListeningPanel::chipText(socket("Sync", NetProto::udp, 22000, "::1")),
              "Sync · UDP 22000 (this Mac only)");
    EXPECT_EQ(ListeningPanel::chipText(socket("Sync", NetProto::quic, 22000, "*")), "Sync · QUIC 22000");
    EXPECT_EQ(ListeningPanel::chipText(socket("Web", NetProto::tcp, 80, "bogus")), "Web · TCP 80");

    QList<ListeningSocket> many;
    for (int i = 0; i < 41; ++i)
        many.append(socket(QStringLiteral("App%1").arg(i), NetProto::tcp, 1000 + i, "*"));
    const QStringList chips = ListeningPanel::chipTexts(many);
    // Only the first 40 of 41 sockets become chips, so App40 is dropped, while the count text
    // below still reports all 41.
    ASSERT_EQ(chips.size(), 40);
    EXPECT_EQ(chips.last(), "App39 · TCP 1039");
    // Rows hold four chips each, so 40 chips make 10 rows. The five-chip case below splits into 4
    // and 1.
    EXPECT_EQ(FlowLayoutRows::rows(chips).size(), 10);
    EXPECT_EQ(ListeningPanel::countText(41), "41 listening");
    EXPECT_EQ(ListeningPanel::countText(1), "1 listening");
    EXPECT_EQ(ListeningPanel::countText(0), "0 listening");

    using Groups = QList<QStringList>;
    EXPECT_EQ(FlowLayoutRows::rows({"a", "b", "c", "d", "e"}), (Groups{{"a", "b", "c", "d"}, {"e"}}));
    // No chips give no rows, not one empty row.
    EXPECT_EQ(FlowLayoutRows::rows({}), Groups());
}
