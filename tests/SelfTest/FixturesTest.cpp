/*
 * Tests the fixture builders: `ident` turns an app name into an `AppIdentity`, `flow` fills a
 * `FlowSample` from a few fields plus defaults, `ids` keys identities by process, and
 * `turnRunLoop` waits at least the time asked.
 */
#include "SelfTest/Fixtures.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace VellSelfTest;

TEST(Fixtures, TestAppsKeepTheirNameButTakeALowerCaseKey)
{
    // "MyApp" keeps its spelling as the name and path, while key and bundle ID become
    // "com.test.myapp", and the app is not built in.
    const AppIdentity app = ident("MyApp");
    EXPECT_EQ(app.key, "com.test.myapp");
    EXPECT_EQ(app.bundleID, "com.test.myapp");
    EXPECT_EQ(app.name, "MyApp");
    EXPECT_EQ(app.path, "/Applications/MyApp.app");
    EXPECT_FALSE(app.builtIn);
}

TEST(Fixtures, FlowsTakeTheirFamilyFromTheRemoteText)
{
    const FlowSample v4 = flow(10, "Mail", "93.184.216.34", 993);
    EXPECT_EQ(v4.family, 4);
    EXPECT_EQ(v4.local, (Endpoint{"192.168.1.20", 50000}));
    EXPECT_EQ(v4.remote, (Endpoint{"93.184.216.34", 993}));
    EXPECT_EQ(v4.state, "Established");
    EXPECT_EQ(v4.bytesIn, 1000);
    EXPECT_EQ(v4.bytesOut, 500);
    EXPECT_EQ(v4.iface, "en0");

    // An IPv6 remote text gives family 6 and an IPv6 local address; a UDP flow has an empty state
    // and localPort replaces 50000.
    const FlowSample v6 = flow(12, "Game", "2001:db8:9::1", 3478, {.proto = NetProto::udp, .localPort = 6000});
    EXPECT_EQ(v6.family, 6);
    EXPECT_EQ(v6.local, (Endpoint{"2001:db8::2", 6000}));
    EXPECT_EQ(v6.state, "");
}

TEST(Fixtures, IdentitiesAreKeyedPerProcess)
{
    // Two flows of pid 10 named Mail collapse into one entry keyed "10|Mail".
    const NetMonitor::Identities one = ids({flow(10, "Mail", "1.1.1.1", 1), flow(10, "Mail", "1.0.0.1", 2)});
    EXPECT_EQ(one.size(), 1);
    EXPECT_EQ(one.value("10|Mail"), ident("Mail"));

    // The same name under two pids gives two keys, yet both hold equal identities.
    const NetMonitor::Identities two = ids({flow(10, "Mail", "1.1.1.1", 1), flow(20, "Mail", "1.1.1.1", 1)});
    EXPECT_EQ(two.size(), 2);
    EXPECT_EQ(two.value("20|Mail"), two.value("10|Mail"));
}

// A check labelled "in 3.6 s" must have waited that long. From two seconds
// on, Qt's default timer may fire up to 5 % early, so the old wait ran
// short about every other time.
TEST(Fixtures, TurningTheRunLoopLastsAtLeastTheTimeAskedFor)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // Two seconds is the shortest wait at which early firing can happen.
    turnRunLoop(2000);
    EXPECT_GE(elapsed.elapsed(), 2000);
}
