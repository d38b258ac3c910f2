/*
 * Checks that the wake source reports a wake only for a PrepareForSleep signal with false, and
 * only when it comes from the connection that owns the login manager's service name on a private
 * bus; without a bus it does not listen.
 */
#include "Platform/WakeSource.h"
#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Here `sleeping` true means going to sleep and false means waking; the signal goes out from
// whichever connection is given.
void prepareForSleep(QDBusConnection& from, bool sleeping)
{
    auto signal = QDBusMessage::createSignal(LogindWakeSource::path, LogindWakeSource::interface,
                                             QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    from.send(signal);
}

} // namespace

TEST(LogindWakeSource, HearsTheWakeOnlyFromTheLoginManager)
{
    PrivateBus bus;
    if (const QString why = bus.start(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QDBusConnection logind = bus.connect("pm-logind"), intruder = bus.connect("pm-intruder");
    ASSERT_TRUE(logind.registerService(LogindWakeSource::service));

    LogindWakeSource source(bus.connect("pm-app"));
    ASSERT_TRUE(source.listening());
    QSignalSpy woke(&source, &WakeSource::woke);

    // The intruder's wake and logind's sleep must both be ignored; the 300 ms wait gives any
    // wrongly delivered signal time to show.
    prepareForSleep(intruder, false);
    prepareForSleep(logind, true);
    QTest::qWait(300);
    EXPECT_EQ(woke.size(), 0);
    prepareForSleep(logind, false);
    EXPECT_TRUE(woke.wait(30000));
    EXPECT_EQ(woke.size(), 1);
}

TEST(LogindWakeSource, StaysSilentWithoutABus)
{
    // A connection by a name never connected to a bus.
    LogindWakeSource source(QDBusConnection(QStringLiteral("pm-no-bus")));
    EXPECT_FALSE(source.listening());
}
