/*
 * Checks the value types of the network model: how an Endpoint prints and whether it counts as a
 * wildcard, how a FlowSample builds its key and reads its state, and how protocol names convert to
 * and from text.
 */
#include "Capture/NetModel.h"

#include <gtest/gtest.h>

// An address holding a colon is bracketed before its port; an empty address or "*" is a wildcard
// whatever the port.
TEST(NetModelTest, EndpointText)
{
    const struct {
        Endpoint e;
        const char* text;
        bool wildcard;
    } cases[] = {
        {{"", std::nullopt}, "", true},
        {{"*", std::nullopt}, "*", true},
        {{"*", 5353}, "*:5353", true},
        {{"::1", 80}, "[::1]:80", false},
        {{"192.0.2.20", 631}, "192.0.2.20:631", false},
        {{"fe80::1%en0", 5353}, "[fe80::1%en0]:5353", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.e.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.e.isWildcard(), c.wildcard) << c.text;
    }
}

TEST(NetModelTest, FlowKeyAndStates)
{
    FlowSample f{NetProto::tcp, 4,         {"192.0.2.20", 50000}, {"203.0.113.5", 443}, "en0", "Established", 10, 20,
                 312,           "mailsync"};
    // The key leaves out bytes and interface, so g differs from f yet keeps its key; the process
    // name goes in as it is, "|" included.
    EXPECT_EQ(f.key(), "312|mailsync|tcp4|192.0.2.20:50000|203.0.113.5:443");
    EXPECT_TRUE(f.isConnected());
    FlowSample g = f;
    g.bytesIn = 99;
    EXPECT_NE(f, g);
    EXPECT_EQ(f.key(), g.key());

    FlowSample listen{NetProto::tcp, 6, {"*", 49152}, {"*", std::nullopt}, "", "Listen", 0, 0, 88, "a|b"};
    EXPECT_EQ(listen.key(), "88|a|b|tcp6|*:49152|*");
    EXPECT_FALSE(listen.isConnected());
    // isListening matches "listen" in any case, but only the whole word.
    for (const char* s : {"LISTEN", "Listen", "listen"}) {
        listen.state = s;
        EXPECT_TRUE(listen.isListening()) << s;
    }
    for (const char* s : {"Listening", ""}) {
        listen.state = s;
        EXPECT_FALSE(listen.isListening()) << s;
    }
}

TEST(NetModelTest, ProtoTexts)
{
    // fromText takes only the exact lowercase name without a family digit; label gives the display
    // form.
    EXPECT_EQ(NetProtos::fromText("quic"), NetProto::quic);
    EXPECT_EQ(NetProtos::label(NetProto::quic), "QUIC");
    for (const char* bad : {"Quic", "TCP", "tcp4", ""})
        EXPECT_FALSE(NetProtos::fromText(bad).has_value()) << bad;
    // A snapshot made from just a time starts empty with source "nettop".
    NetSnapshot s(1.5);
    EXPECT_TRUE(s.processes.isEmpty() && s.flows.isEmpty() && s.problems.isEmpty());
    EXPECT_EQ(s.source, "nettop");
}
