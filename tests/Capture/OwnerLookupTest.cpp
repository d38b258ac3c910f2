/*
 * Checks OwnerLookup, which finds the registered owner of a public IP address over RDAP. parse()
 * turns a registry's JSON into OwnerInfo, covers() tests an address against its range, url() and
 * registryBase() build the request from a configurable base, and fetch() reports an OwnerOutcome
 * through a callback. The fetch tests point the registry setting at FakeRegistry, a loopback HTTP
 * server that answers canned replies by path and records each request. fetchAndWait runs the event
 * loop until the callback fires. The setting is shared, so tests that change it remove it again.
 */
#include "Capture/OwnerLookup.h"

#include "Platform/Settings.h"

#include <QEventLoop>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The technical contact comes before an entity that is both abuse and registrant, that entity's
// card has another property ahead of "fn", and the country is lowercase.
const QByteArray goodAnswer = R"({
  "objectClassName": "ip network",
  "startAddress": "198.18.0.0", "endAddress": "198.19.255.255",
  "name": "EXAMPLE-NET", "country": "nl",
  "entities": [
    {"roles": ["technical"], "vcardArray": ["vcard", [["fn", {}, "text", "Tech Desk"]]]},
    {"roles": ["abuse", "registrant"],
     "vcardArray": ["vcard", [["version", {}, "text", "4.0"], ["fn", {}, "text", "Example Networks"]]]}
  ]
})";

// A registry on a loopback address that answers each path with a canned
// reply, or holds the connection open without answering.
class FakeRegistry {
public:
    // head is the status line and headers without the final blank line, which serve() adds. silent
    // keeps the connection open with no answer. withLength decides whether Content-Length is sent;
    // without it the body ends only at the close.
    struct Reply {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/rdap+json\r\n";
        QByteArray body;
        bool silent = false;
        bool withLength = true;
    };
    QHash<QByteArray, Reply> replies; // by path
    QList<QByteArray> requests;       // raw request heads, in order

    // Listens on a free port of the given address. Each accepted socket is served whenever data
    // arrives, with the socket as the connection's context so the handler goes away with it.
    explicit FakeRegistry(const QHostAddress& address = QHostAddress::LocalHost)
    {
        listening = server.listen(address);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        });
    }
    // Recorded rather than asserted, so the fixture and the redirect test decide what to do when
    // binding fails.
    bool listening = false;
    QString base() const
    {
        // No trailing slash, so request paths append directly.
        return "http://" + server.serverAddress().toString() + ':' + QString::number(server.serverPort());
    }

private:
    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> pending;

    void serve(QTcpSocket* socket)
    {
        // Bytes are buffered per socket because a request head may arrive over several reads;
        // nothing happens until the blank line ending the head has come.
        QByteArray& head = pending[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        requests.append(head);
        // The path is the second word of the request line; an unknown path gets a 404 with an
        // empty JSON object.
        const QByteArray path = head.split(' ').value(1);
        // Cleared so a further request on this socket starts from an empty buffer.
        head.clear();
        const Reply reply = replies.value(path, Reply{"HTTP/1.1 404 Not Found\r\n", "{}"});
        if (reply.silent)
            return;
        // Connection: close and the disconnect end every exchange, so the body's end is known from
        // Content-Length or, without it, from the close.
        QByteArray out = reply.head + "Connection: close\r\n";
        if (reply.withLength)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        socket->write(out + "\r\n" + reply.body);
        socket->disconnectFromHost();
    }
};

// Runs the lookup and the event loop until its completion has run.
std::optional<OwnerOutcome> fetchAndWait(const QString& address)
{
    std::optional<OwnerOutcome> outcome;
    QEventLoop loop;
    OwnerLookup::fetch(address, [&](const OwnerOutcome& o) {
        outcome = o;
        loop.quit();
    });
    if (!outcome) {
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return outcome;
}

class OwnerLookupFetch : public ::testing::Test {
protected:
    FakeRegistry registry;
    void SetUp() override
    {
        // If the server could not bind, every fetch test would be meaningless, so SetUp stops
        // here.
        ASSERT_TRUE(registry.listening);
        // Points fetch() at the fake server; TearDown removes the key so later tests fall back to
        // the default registry.
        Settings::shared().setValue(OwnerLookup::registryKey, registry.base());
    }
    void TearDown() override { Settings::shared().remove(OwnerLookup::registryKey); }
    static QString noOwner(const QString& address)
    {
        return "The registry did not return owner information for " + address + ".";
    }
};

} // namespace

TEST(OwnerLookupTest, ParsesARegistryAnswer)
{
    // parse() takes the body, the registry's name and the fetch time, which are copied into the
    // result.
    const auto info = OwnerLookup::parse(goodAnswer, "rdap.example", 1700000000.5);
    ASSERT_TRUE(info);
    // The registrant wins over a technical contact listed before it.
    EXPECT_EQ(*info, (OwnerInfo{"EXAMPLE-NET", "Example Networks", "NL", "198.18.0.0", "198.19.255.255", "rdap.example",
                                1700000000.5}));
    // summary() joins the organisation and the upper-cased country with a middle dot.
    EXPECT_EQ(info->summary(), QString::fromUtf8("Example Networks \u00B7 NL"));
    // toJson and fromJson round-trip to an equal value.
    EXPECT_EQ(OwnerInfo::fromJson(info->toJson()), info);
}

// Registrant contacts are taken before abuse ones, and the first non-empty "fn" text is the name.
// Any wrongly typed piece anywhere in the entities, or entities that are not a list, leaves the
// organisation empty; summary() then falls back to the network name.
TEST(OwnerLookupTest, OrganisationFollowsTheRoleOrder)
{
    const struct {
        const char* entities;
        const char* org;
    } cases[] = {
        {R"([{"roles":["abuse"],"vcardArray":["vcard",[["fn",{},"text","Abuse Team"]]]}])", "Abuse Team"},
        {R"([{"roles":["registrant"],"vcardArray":["vcard",[["fn",{},"text",""],["fn",{},"text","Second"]]]}])",
         "Second"},
        // Only the first entity with a role counts, even without a name.
        {R"([{"roles":["registrant"]},{"roles":["registrant"],"vcardArray":["vcard",[["fn",{},"text","Later"]]]},
             {"roles":["abuse"],"vcardArray":["vcard",[["fn",{},"text","Abuse"]]]}])",
         "Abuse"},
        {R"([{"roles":["registrant"],"vcardArray":["vcard",[["fn",{},"text","A"]]]}, 7])", ""},
        {R"([{"roles":["registrant", 1],"vcardArray":["vcard",[["fn",{},"text","A"]]]}])", ""},
        {R"([{"roles":["registrant"],"vcardArray":["vcard",[["fn",{},"text","A"], "x"]]}])", ""},
        {R"([{"roles":["registrant"],"vcardArray":["vcard"]}])", ""},
        {R"([{"roles":["registrant"],"vcardArray":["vcard",[["fn",{},"text",5]]]}])", ""},
        {R"([{"roles":["registrant"],"vcardArray":["vcard",[[]]]}])", ""},
        {R"("not a list")", ""},
    };
    for (const auto& c : cases) {
        const QByteArray json = R"({"objectClassName":"ip network","name":"NET-X","entities":)" +
                                QByteArray(c.entities) + "}";
        const auto info = OwnerLookup::parse(json, "r", 0);
        ASSERT_TRUE(info) << c.entities;
        EXPECT_EQ(info->org, c.org) << c.entities;
        if (info->org.isEmpty()) {
            EXPECT_EQ(info->summary(), "NET-X");
        }
    }
}

TEST(OwnerLookupTest, RefusesWhatIsNoNetworkObject)
{
    // An empty, non-JSON or array body, an RDAP error object, an objectClassName other than
    // exactly "ip network", and truncated JSON all give no result.
    for (const char* body : {"", "not json", "[1,2]", R"({"errorCode":404,"title":"Not Found"})",
                             R"({"objectClassName":"IP Network","name":"x"})", R"({"objectClassName":"ip network",)"})
        EXPECT_FALSE(OwnerLookup::parse(body, "r", 0)) << body;
    // A start address alone is enough, of whatever type; mistyped fields read as empty.
    const auto loose = OwnerLookup::parse(R"({"startAddress":5,"name":["x"],"country":null})", "r", 0);
    ASSERT_TRUE(loose);
    // Only the registry name survives; the mistyped start address reads as empty too.
    EXPECT_EQ(*loose, (OwnerInfo{"", "", "", "", "", "r", 0}));
    EXPECT_EQ(loose->summary(), "");
}

TEST(OwnerLookupTest, CoversTheRangeWithBothEnds)
{
    // The range includes both ends. An IPv4-mapped IPv6 address is compared as IPv4, while an
    // address of the other family or unparsable text falls outside. An empty start covers nothing.
    OwnerInfo info{"N", "", "", "198.18.0.0", "198.19.255.255", "r", 0};
    const struct {
        const char* address;
        bool covered;
    } cases[] = {{"198.18.0.0", true},     {"198.19.255.255", true},  {"::ffff:198.18.7.7", true},
                 {"198.20.0.0", false},    {"198.17.255.255", false}, {"2001:db8::1", false},
                 {"not an address", false}};
    for (const auto& c : cases)
        EXPECT_EQ(OwnerLookup::covers(info, c.address), c.covered) << c.address;
    info.start = "";
    EXPECT_FALSE(OwnerLookup::covers(info, "198.18.0.1"));
    const OwnerInfo v6{"N", "", "", "2001:4860::", "2001:4860:ffff:ffff:ffff:ffff:ffff:ffff", "r", 0};
    EXPECT_TRUE(OwnerLookup::covers(v6, "2001:4860:4860::8888"));
    EXPECT_FALSE(OwnerLookup::covers(v6, "198.18.0.1"));
}

TEST(OwnerLookupTest, UrlIsForPublicAddressesOnly)
{
    // Cleared first so a value left by another test cannot change the default.
    Settings::shared().remove(OwnerLookup::registryKey);
    // The path is /registry/ip/<address>, with mapped IPv4 unwrapped and IPv6 compressed. Private,
    // documentation, loopback, link-local, shared, multicast and unspecified addresses, and text
    // that is no address, get no URL.
    EXPECT_EQ(OwnerLookup::url("::ffff:198.18.0.1"), QUrl("https://rdap.org/registry/ip/198.18.0.1"));
    EXPECT_EQ(OwnerLookup::url("2001:4860:0000::0001")->path(), "/registry/ip/2001:4860::1");
    for (const char* local : {"10.1.2.3", "192.0.2.1", "::1", "fe80::1", "100.64.0.1", "224.0.0.1", "0.0.0.0", "x"})
        EXPECT_FALSE(OwnerLookup::url(local)) << local;

    // The setting picks the registry; anything but an http(s) address keeps the default.
    const struct {
        // A QVariant, so a stored value that is not text can be tried.
        QVariant stored;
        const char* base;
    } settings[] = {{"https://rdap.example/base/", "https://rdap.example/base"},
                    {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
                    {"ftp://rdap.example", "https://rdap.org"},
                    {"https://rdap.example/?q=1", "https://rdap.org"},
                    {"not an address", "https://rdap.org"},
                    {5, "https://rdap.org"}};
    for (const auto& s : settings) {
        Settings::shared().setValue(OwnerLookup::registryKey, s.stored);
        EXPECT_EQ(OwnerLookup::registryBase(), QUrl(s.base)) << s.stored.toString().toStdString();
    }
    Settings::shared().remove(OwnerLookup::registryKey);
}

TEST_F(OwnerLookupFetch, LocalAddressIsRefusedBeforeAnyRequest)
{
    // Private, loopback, scoped link-local and unparsable addresses fail at once with an
    // invalid-input error naming the address.
    for (const char* address : {"192.168.1.20", "::1", "fe80::1%en0", "nonsense"}) {
        std::optional<OwnerOutcome> outcome;
        OwnerLookup::fetch(address, [&](const OwnerOutcome& o) { outcome = o; });
        ASSERT_TRUE(outcome) << address; // answered during the call
        EXPECT_EQ(*outcome,
                  OwnerOutcome(VellError::invalid(QString("Only internet addresses have a registered owner. ") +
                                                  address + " is a local or special address.")));
    }
    // No request reached the fake registry.
    EXPECT_TRUE(registry.requests.isEmpty());
}

TEST_F(OwnerLookupFetch, GoodAnswerNamesTheRegistryThatAnswered)
{
    // Replies are keyed by exact path, so the mapped address must be unwrapped to hit this one.
    registry.replies["/registry/ip/198.18.0.1"].body = goodAnswer;
    const auto outcome = fetchAndWait("::ffff:198.18.0.1");
    ASSERT_TRUE(outcome);
    const auto* info = std::get_if<OwnerInfo>(&*outcome);
    ASSERT_TRUE(info) << OwnerLookup::failureText(*outcome).toStdString();
    EXPECT_EQ(info->org, "Example Networks");
    // registry names the host that gave the answer, here the fake server's loopback address.
    EXPECT_EQ(info->registry, "127.0.0.1");
    EXPECT_GT(info->fetched, 1.6e9);
    ASSERT_EQ(registry.requests.size(), 1);
    // A plain GET of the address path that asks for the RDAP media type.
    EXPECT_TRUE(registry.requests[0].startsWith("GET /registry/ip/198.18.0.1 HTTP/1.1\r\n"));
    EXPECT_TRUE(registry.requests[0].contains("\r\nAccept: application/rdap+json\r\n"));
}

TEST_F(OwnerLookupFetch, RedirectIsFollowedToTheRegionalRegistry)
{
    // A second loopback address tells the two servers apart by host; where it cannot be bound, the
    // test is skipped.
    FakeRegistry regional(QHostAddress("127.0.0.2"));
    if (!regional.listening)
        GTEST_SKIP() << "127.0.0.2 is not usable here";
    regional.replies["/registry/ip/198.18.0.1"].body = goodAnswer;
    // The first server sends an absolute Location pointing to the second, and the outcome names
    // the second.
    registry.replies["/registry/ip/198.18.0.1"].head = "HTTP/1.1 302 Found\r\nLocation: " + regional.base().toUtf8() +
                                                       "/registry/ip/198.18.0.1\r\n";
    const auto outcome = fetchAndWait("198.18.0.1");
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(std::holds_alternative<OwnerInfo>(*outcome)) << OwnerLookup::failureText(*outcome).toStdString();
    EXPECT_EQ(std::get<OwnerInfo>(*outcome).registry, "127.0.0.2");
}

TEST_F(OwnerLookupFetch, StatusIsIgnoredOnlyTheBodyCounts)
{
    // 2 MiB of name, refused whether or not Content-Length announces it.
    const QByteArray huge = R"({"objectClassName":"ip network","name":")" + QByteArray(2 * 1024 * 1024, 'x') + "\"}";
    const struct {
        const char* label;
        QByteArray head;
        QByteArray body;
        bool withLength;
        bool accepted;
    } cases[] = {
        {"error status with a network object", "HTTP/1.1 404 Not Found\r\n", goodAnswer, true, true},
        {"error object", "HTTP/1.1 404 Not Found\r\n", R"({"errorCode":404,"title":"Not Found"})", true, false},
        {"server error without body", "HTTP/1.1 500 Internal Server Error\r\n", "", true, false},
        {"malformed JSON", "HTTP/1.1 200 OK\r\n", R"({"objectClassName":"ip network",)", true, false},
        {"huge answer announced", "HTTP/1.1 200 OK\r\n", huge, true, false},
        {"huge answer unannounced", "HTTP/1.1 200 OK\r\n", huge, false, false},
        // An abandoned answer leaves nothing behind that spoils the next one.
        {"good answer after a refused one", "HTTP/1.1 200 OK\r\n", goodAnswer, true, true},
    };
    for (const auto& c : cases) {
        // Reply fields in order: head, body, silent, withLength.
        registry.replies["/registry/ip/198.18.0.1"] = {c.head, c.body, false, c.withLength};
        const auto outcome = fetchAndWait("198.18.0.1");
        ASSERT_TRUE(outcome) << c.label;
        // Every refused body gives the same invalid-input error, whatever the status line said.
        if (c.accepted)
            EXPECT_TRUE(std::holds_alternative<OwnerInfo>(*outcome)) << c.label;
        else
            EXPECT_EQ(*outcome, OwnerOutcome(VellError::invalid(noOwner("198.18.0.1")))) << c.label;
    }
}

TEST_F(OwnerLookupFetch, TransportFailuresArePassedOn)
{
    // A redirect loop stops after a few hops.
    registry.replies["/registry/ip/198.18.0.1"].head = "HTTP/1.1 302 Found\r\nLocation: /registry/ip/198.18.0.1\r\n";
    auto outcome = fetchAndWait("198.18.0.1");
    ASSERT_TRUE(outcome);
    // A Location pointing to its own path is followed until the client gives up with
    // TooManyRedirectsError.
    EXPECT_EQ(std::get<NetworkFailure>(*outcome).code, QNetworkReply::TooManyRedirectsError);
    // The HTTP client may send any hop's request again when a closed
    // connection races its read (on a busy machine, more than one hop does);
    // what matters is that the loop ends.
    EXPECT_LE(registry.requests.size(), 2 * (OwnerLookup::maxRedirects + 1));

    // A redirect away from http(s) is not followed.
    registry.replies["/registry/ip/198.18.0.1"].head = "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\n";
    outcome = fetchAndWait("198.18.0.1");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(std::holds_alternative<NetworkFailure>(*outcome));

    // Nobody listening.
    QTcpServer closed;
    // Listening and then closing gives a loopback port that was just free, so connecting there is
    // refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString deadBase = "http://127.0.0.1:" + QString::number(closed.serverPort());
    closed.close();
    // The setting is left pointing at the dead port; TearDown removes it.
    Settings::shared().setValue(OwnerLookup::registryKey, deadBase);
    outcome = fetchAndWait("198.18.0.1");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(std::get<NetworkFailure>(*outcome).code, QNetworkReply::ConnectionRefusedError);
    // failureText also has words for a transport failure.
    EXPECT_FALSE(OwnerLookup::failureText(*outcome).isEmpty());
}

TEST_F(OwnerLookupFetch, SilentRegistryTimesOut)
{
    registry.replies["/registry/ip/198.18.0.1"].silent = true;
    // timeout is shared static state. It is shortened to 300 ms and put back straight after the
    // fetch, before any ASSERT could end the test early with the short value in place.
    const auto saved = OwnerLookup::timeout;
    OwnerLookup::timeout = std::chrono::milliseconds(300);
    const auto outcome = fetchAndWait("198.18.0.1");
    OwnerLookup::timeout = saved;
    ASSERT_TRUE(outcome);
    // A timeout reports TimeoutError with its own text, not the no-owner error.
    EXPECT_EQ(*outcome, OwnerOutcome(NetworkFailure{QNetworkReply::TimeoutError, "The request timed out."}));

    // The abandoned request leaves nothing behind that spoils the next one
    // (and lets the HTTP client finish its own clean-up before the test ends).
    registry.replies["/registry/ip/198.18.0.1"] = {FakeRegistry::Reply{}.head, goodAnswer, false, true};
    const auto next = fetchAndWait("198.18.0.1");
    ASSERT_TRUE(next);
    EXPECT_TRUE(std::holds_alternative<OwnerInfo>(*next));
}
