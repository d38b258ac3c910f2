/*
 * Checks the small rules of the live view's values: what label a connection shows for its remote
 * end, which listening addresses count as exposed, how a socket's ID is joined, and that equality
 * compares whole values.
 */
#include "Monitor/LiveState.h"

#include <gtest/gtest.h>

namespace {

TEST(LiveState, RemoteLabelIsTheHostElseTheAddressWithoutPort)
{
    LiveConnection c;
    c.flow.remote = {QStringLiteral("2001:db8::1"), 443};
    EXPECT_EQ(c.remoteLabel(), QStringLiteral("2001:db8::1"));
    c.host = QStringLiteral("api.example.net");
    EXPECT_EQ(c.remoteLabel(), QStringLiteral("api.example.net"));
}

TEST(LiveState, OnlyAParsableLoopbackAddressIsNotExposed)
{
    // Only parsable loopback addresses, including an IPv4-mapped one, stay unexposed; a wildcard,
    // a name such as localhost, or an empty address counts as exposed.
    const struct {
        const char* address;
        bool exposed;
    } cases[] = {
        {"127.0.0.1", false}, {"127.0.0.2", false}, {"::1", false},       {"::ffff:127.0.0.1", false}, {"*", true},
        {"0.0.0.0", true},    {"::", true},         {"192.0.2.10", true}, {"localhost", true},         {"", true},
    };
    for (const auto& c : cases) {
        ListeningSocket s;
        s.address = QString::fromUtf8(c.address);
        EXPECT_EQ(s.exposed(), c.exposed) << c.address;
    }
}

TEST(LiveState, SocketIDJoinsAppProtocolAddressAndPort)
{
    AppIdentity app{QStringLiteral("com.example.db"), QStringLiteral("DB"), {}, {}, false};
    EXPECT_EQ(ListeningSocket::makeID(app, NetProto::udp, QStringLiteral("*"), 5353),
              QStringLiteral("com.example.db|udp|*|5353"));
}

TEST(LiveState, EqualityComparesEveryFieldNotOnlyTheID)
{
    LiveConnection a;
    a.id = QStringLiteral("1|x|tcp4|a|b");
    LiveConnection b = a;
    EXPECT_EQ(a, b);
    b.rateIn = 1;
    EXPECT_NE(a, b);
    // The IDs still match, so the inequality above comes from rateIn alone.
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(IngestReport(), (IngestReport{0, 0, 0, 0, {}, 0}));
}

} // namespace
