/*
 * Tests ReverseDNS against a fake resolver that SetUp installs through the static resolver hook
 * and TearDown swaps for one that answers nothing. Each test feeds addresses through request or
 * preload, then calls settle so that background lookups finish and their queued callbacks run
 * before any assertion. The fake's gate can hold lookups in flight. Tests use it to check that
 * pending requests are merged and that no more than four lookups run at once. The listen helper
 * records every callback and whether it ran on the main thread.
 */
#include "Capture/ReverseDNS.h"

#include "Shared/NetAddress.h"

#include <QCoreApplication>
#include <QHash>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Stands in for the system resolver: answers from a table, counts calls and
// how many run at once, and can hold every call until the test opens a gate.
struct FakeResolver {
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = true;
    QHash<QString, QString> answers; // by printed address; missing = no name
    QHash<QString, int> calls;
    int inFlight = 0;
    int maxInFlight = 0;

    // The call and the in-flight depth are counted before waiting on the gate, so a held call
    // already shows in totalCalls and maxInFlight. The wait releases the mutex, which lets several
    // calls be held at the same time.
    std::optional<QString> resolve(const IPAddress& address)
    {
        std::unique_lock lock(mutex);
        const QString text = address.text();
        ++calls[text];
        maxInFlight = std::max(maxInFlight, ++inFlight);
        opened.wait(lock, [this] { return gateOpen; });
        --inFlight;
        const auto it = answers.constFind(text);
        return it == answers.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    // The flag changes under the lock so waiters see it in their predicate. Notifying after the
    // lock is released keeps woken callers from blocking straight away on the mutex.
    void setGate(bool open)
    {
        {
            std::lock_guard lock(mutex);
            gateOpen = open;
        }
        opened.notify_all();
    }
    int callsFor(const QString& address)
    {
        std::lock_guard lock(mutex);
        return calls.value(address);
    }
    int totalCalls()
    {
        std::lock_guard lock(mutex);
        int n = 0;
        for (int c : std::as_const(calls))
            n += c;
        return n;
    }
};

class ReverseDNSTest : public ::testing::Test {
protected:
    FakeResolver fake;
    struct Answer {
        QString address, name;
        bool onMainThread;
    };
    QList<Answer> answers;

    void SetUp() override
    {
        // This is installed before the test builds its ReverseDNS, so every lookup that object
        // makes reaches the fake.
        ReverseDNS::resolver = [this](const IPAddress& a) { return fake.resolve(a); };
    }
    void TearDown() override
    {
        // Any lookup after the test must not reach a real resolver.
        ReverseDNS::resolver = [](const IPAddress&) { return std::nullopt; };
    }
    void listen(ReverseDNS& dns)
    {
        dns.setOnResolved([this](const QString& address, const QString& name) {
            // The thread check is made when the callback runs, not when the request was made.
            answers.append({address, name, QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
    }
    // Lets every lookup finish and every hand-over to the main thread run.
    static void settle(ReverseDNS& dns)
    {
        // A failed ASSERT here returns only from settle, so the calling test carries on with its
        // own checks.
        ASSERT_TRUE(dns.waitForLookups(60000));
        // This runs the callbacks that worker threads queued for the main thread.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(ReverseDNSTest, LookupCleansTheResolverAnswer)
{
    fake.answers = {{"192.0.2.1", "Host.Example.NET."},
                    {"192.0.2.2", "..edge.example.."},
                    {"192.0.2.3", "198.51.100.1"},
                    {"192.0.2.4", "2001:db8::1"},
                    {"192.0.2.5", ""},
                    {"192.0.2.6", "..."},
                    {"198.51.100.7", "mapped.example"},
                    {"fe80::1", "Zone.Example"}};
    const struct {
        const char* address;
        std::optional<QString> name;
    } cases[] = {
        {"192.0.2.1", "host.example.net"},
        {"192.0.2.2", "edge.example"},
        {"192.0.2.3", std::nullopt}, // an address is no name
        {"192.0.2.4", std::nullopt},
        {"192.0.2.5", std::nullopt},
        {"192.0.2.6", ""},           // only dots: stored as a failure by the caller
        {"192.0.2.9", std::nullopt}, // the resolver knows no name
        {"::ffff:198.51.100.7", "mapped.example"},
        {"fe80::1%en0", "zone.example"},
        {"not an address", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReverseDNS::lookup(c.address), c.name) << c.address;
    EXPECT_EQ(fake.totalCalls(), 9);
}

TEST_F(ReverseDNSTest, SpecialAddressesAndJunkAreNotLookedUp)
{
    ReverseDNS dns;
    // The unspecified, multicast and broadcast addresses, the empty string and the host name all
    // end without a resolver call.
    for (const char* address : {"0.0.0.0", "::", "224.0.0.251", "ff02::fb", "255.255.255.255", "", "host.example"})
        dns.request(address);
    settle(dns);
    EXPECT_EQ(fake.totalCalls(), 0);
    // Local kinds are looked up like any other.
    for (const char* address : {"127.0.0.1", "10.0.0.1", "fe80::1", "100.64.0.1"})
        dns.request(address);
    settle(dns);
    // Each of the four local addresses costs exactly one call.
    EXPECT_EQ(fake.totalCalls(), 4);
}

TEST_F(ReverseDNSTest, NameIsHandedToTheMainThreadOnce)
{
    fake.answers = {{"203.0.113.5", "WWW.Example.ORG."}};
    fake.setGate(false);
    ReverseDNS dns;
    listen(dns);
    dns.request("203.0.113.5");
    dns.request("203.0.113.5"); // still pending: no second lookup
    // No answer exists yet, because the gate still holds the only lookup.
    EXPECT_FALSE(dns.cached("203.0.113.5"));
    fake.setGate(true);
    settle(dns);

    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].address, "203.0.113.5");
    EXPECT_EQ(answers[0].name, "www.example.org");
    EXPECT_TRUE(answers[0].onMainThread);
    EXPECT_EQ(dns.cached("203.0.113.5"), "www.example.org");

    dns.request("203.0.113.5");
    settle(dns);
    // Three requests in all led to a single resolver call, and the cached answer produced no
    // second callback.
    EXPECT_EQ(fake.callsFor("203.0.113.5"), 1);
    EXPECT_EQ(answers.size(), 1);
}

TEST_F(ReverseDNSTest, FailureIsRememberedAndNeverAnnounced)
{
    ReverseDNS dns;
    listen(dns);
    dns.request("198.51.100.20");
    settle(dns);
    EXPECT_FALSE(dns.cached("198.51.100.20"));
    dns.request("198.51.100.20");
    settle(dns);
    EXPECT_EQ(fake.callsFor("198.51.100.20"), 1);
    EXPECT_TRUE(answers.isEmpty());

    // A remembered name from the store may replace a failure.
    dns.preload("198.51.100.20", "stored.example");
    EXPECT_EQ(dns.cached("198.51.100.20"), "stored.example");
}

TEST_F(ReverseDNSTest, PreloadedNameNeedsNoLookup)
{
    ReverseDNS dns;
    dns.preload("192.0.2.80", "known.example");
    dns.request("192.0.2.80");
    settle(dns);
    EXPECT_EQ(dns.cached("192.0.2.80"), "known.example");
    EXPECT_EQ(fake.totalCalls(), 0);
}

TEST_F(ReverseDNSTest, KeepsTheAddressesAskedForMostRecently)
{
    ReverseDNS dns;
    dns.preload("192.0.2.1", "first.example");
    dns.preload("192.0.2.2", "second.example");
    // Builds distinct 10.x.y.z addresses from the low three bytes of i; for example, i = 70000
    // gives 10.1.17.112.
    const auto address = [](qsizetype i) {
        return QStringLiteral("10.%1.%2.%3").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255);
    };
    for (qsizetype i = 0; i < ReverseDNS::maxNames; ++i) {
        dns.preload(address(i), QStringLiteral("n%1.example").arg(i));
        // A flow on show asks for its name at every look.
        if (i % 1000 == 0) {
            EXPECT_EQ(dns.cached("192.0.2.1"), "first.example");
        }
    }
    EXPECT_EQ(dns.cached("192.0.2.1"), "first.example");
    EXPECT_FALSE(dns.cached("192.0.2.2")) << "the least recently asked for goes first";
    EXPECT_EQ(dns.cached(address(ReverseDNS::maxNames - 1)),
              QStringLiteral("n%1.example").arg(ReverseDNS::maxNames - 1));
}

TEST_F(ReverseDNSTest, NameIsStoredWithoutACallback)
{
    fake.answers = {{"192.0.2.44", "quiet.example"}};
    ReverseDNS dns;
    dns.request("192.0.2.44");
    settle(dns);
    // The answer lands in the cache even though no callback was ever set.
    EXPECT_EQ(dns.cached("192.0.2.44"), "quiet.example");
}

TEST_F(ReverseDNSTest, AtMostFourLookupsRunAtOnce)
{
    fake.setGate(false);
    ReverseDNS dns;
    listen(dns);
    const QStringList addresses{"192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4", "192.0.2.5", "192.0.2.6"};
    for (const QString& a : addresses) {
        fake.answers.insert(a, "h" + a.section('.', 3) + ".example");
        dns.request(a);
    }
    // Four calls start; the rest wait their turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.totalCalls() >= 4; }, 30000));
    // A fifth call would start now if the limit were broken: give it the chance.
    QThread::msleep(50);
    EXPECT_EQ(fake.totalCalls(), 4);
    fake.setGate(true);
    settle(dns);
    EXPECT_EQ(fake.totalCalls(), 6);
    // A maximum of four shows the limit was actually reached, not merely left untested.
    EXPECT_EQ(fake.maxInFlight, 4);
    // Each of the six addresses got its own callback.
    EXPECT_EQ(answers.size(), 6);
}
