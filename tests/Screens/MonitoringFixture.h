#pragma once

#include "App/AppModel.h"
#include "App/Reveal.h"
#include "Base/VellPrefs.h"
#include "Base/VellRuntime.h"
#include "Monitor/NetMonitor.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A fresh store and model with a monitor that the test feeds looks to, and
// the hooks that could reach the machine or the network recording instead.
class MonitoringTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<VellStore> store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
    AppModel model;
    NetMonitor monitor;
    // Screens read the wall clock (the busiest apps of the last hour, "5 min
    // ago"), so the scenario happens just before now. Now is fixed at noon of
    // today: a scenario played just after midnight would straddle two days
    // and raise each day's alerts twice.
    const double now = double(QDateTime(QDate::currentDate(), QTime(12, 0)).toSecsSinceEpoch());
    TestSupport::Scoped fixedClock = TestSupport::Scoped::clock(now);

    QStringList ownerRequests; // addresses asked of the registry
    QList<OwnerLookup::Completion> pendingOwners;
    QList<QStringList> revealed; // what the file manager was asked to show

    void SetUp() override;
    void TearDown() override;

    // The identity of one scenario app by its process name.
    static AppIdentity identity(const QString& process);
    // One connected flow of a scenario process; the byte counts are running totals.
    static FlowSample flow(const QString& process, const QString& remote, std::optional<qint64> port, NetProto proto,
                           qint64 bytesIn, qint64 bytesOut);
    static FlowSample listener(const QString& process, const QString& local, qint64 port, NetProto proto);

    // Feeds one look made of these flows at `time`, to the test's monitor
    // or another one.
    void look(double time, const QList<FlowSample>& flows);
    void look(NetMonitor& target, double time, const QList<FlowSample>& flows);

    // The scenario the pictures and behaviour tests share: rules for Mail
    // (allow), Zoom (alert) and curl (block), five apps online when
    // monitoring began, more that came later, forty looks of traffic, a
    // dozen live connections (internet, local network, IPv6, multicast,
    // loopback), listening sockets, apps in all four statuses, a saved
    // owner for Mail's server, and a Security Check.
    void scenario();
    // The same played on another monitor and model (the shared ones, which
    // the main window's screens show).
    void scenario(NetMonitor& target, AppModel& actor);
    // The flow id of the scenario's live connection of this process and remote.
    QString liveID(const QString& process, const QString& remote) const;
    static QString liveID(const NetMonitor& target, const QString& process, const QString& remote);

    // The Security Check's items: nine counted (seven good) and two not.
    static QList<SecurityItem> securityItems();
};
