/*
 * Tests the menu-bar summary and menu. MenuBarSummary holds a running flag, live, today and app
 * counts and a list of waiting alerts, and turns them into a status line and a today line.
 * MenuBarSummary::make fills those fields from a NetMonitor and an optional VellStore at a given
 * time. MenuBarMenu::entries lays the fields and two rates out as an ordered list of menu entries.
 * pauseOrResume flips the monitor and the saved monitorOn preference together.
 */
#include "App/MenuBarSummary.h"
#include "Base/VellPrefs.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "Store/Fmt.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Kind = MenuBarEntry::Kind;
constexpr double noon = TestSupport::noon;

// Uses the app string as both key and display name. The status stays at its default, and make
// counts an alert with that status as waiting.
VellAlert alert(AlertKind kind, const QString& app, double time)
{
    VellAlert a;
    a.kind = kind;
    a.appKey = app;
    a.appName = app;
    a.remote = "example.net:443";
    a.time = time;
    return a;
}

} // namespace

// Covers the singular for exactly 1, the plural for 0 and many, and no digit grouping (12345). A
// paused summary shows no live count, even when it is 7.
TEST(MenuBarSummary, TextsCountAndPluraliseExactly)
{
    const struct {
        bool running;
        qint64 live, rows, apps;
        const char* status;
        const char* today;
    } cases[] = {
        {true, 1, 1, 1, "Monitoring \u00b7 1 connection right now", "Today: 1 connection from 1 app"},
        {true, 0, 3, 2, "Monitoring \u00b7 0 connections right now", "Today: 3 connections from 2 apps"},
        {true, 12345, 0, 0, "Monitoring \u00b7 12345 connections right now", "Today: 0 connections from 0 apps"},
        {false, 7, 2, 1, "Monitoring paused", "Today: 2 connections from 1 app"},
    };
    for (const auto& c : cases) {
        // The fields are, in order: running, live connections, today's rows, today's apps and the
        // waiting alerts.
        const MenuBarSummary s{c.running, c.live, c.rows, c.apps, {}};
        EXPECT_EQ(s.statusLine(), QString::fromUtf8(c.status));
        EXPECT_EQ(s.todayLine(), QString::fromUtf8(c.today));
    }
}

TEST(MenuBarSummary, MadeFromTheMonitorAndTodaysHistory)
{
    QTemporaryDir dir;
    VellStore store(dir.filePath("Portmoor.sqlite"));
    // Exactly one day before noon, so row c falls outside the day that contains noon + 3600 and is
    // left out of today's figures.
    const double yesterday = noon - 86400;
    // Three rows of two apps today (one of them seen since yesterday), one row only yesterday.
    store.recordConnection("a", NetProto::tcp, {"192.0.2.1", 443}, std::nullopt, "", "", noon, 1, 1);
    // This row at midnight is counted among today's three, so the start of the day is included in
    // the window.
    store.recordConnection("a", NetProto::udp, {"192.0.2.1", 443}, std::nullopt, "", "", TestSupport::midnight, 1, 1);
    store.recordConnection("b", NetProto::tcp, {"192.0.2.2", 443}, std::nullopt, "", "", noon + 60, 1, 1);
    store.recordConnection("c", NetProto::tcp, {"192.0.2.3", 443}, std::nullopt, "", "", yesterday, 1, 1);
    // Seven open new-app alerts, two open rule alerts, one decided new-app alert.
    for (int i = 0; i < 7; ++i)
        store.addAlert(alert(AlertKind::newApp, QString("app%1").arg(i), noon + i));
    store.addAlert(alert(AlertKind::rule, "r1", noon + 100));
    store.addAlert(alert(AlertKind::rule, "r2", noon + 101));
    VellAlert decided = alert(AlertKind::newApp, "old", noon + 200);
    decided.status = AlertStatus::allowed;
    store.addAlert(decided);

    // The monitor is never started, so running stays false. The empty provider keeps it from
    // reading the machine's real connections.
    NetMonitor monitor;
    monitor.snapshotProvider = [] { return NetSnapshot(); };
    NetSnapshot look;
    // Two public flows and one loopback flow. live() holds all three, but make reports 2, so it
    // leaves out the loopback flow.
    for (const auto& [remote, local] :
         {std::pair{"192.0.2.1", "10.0.0.2"}, {"192.0.2.2", "10.0.0.2"}, {"127.0.0.1", "127.0.0.1"}}) {
        FlowSample flow;
        flow.pid = 1;
        flow.process = "p";
        flow.proto = NetProto::tcp;
        flow.state = "Established";
        flow.local = {local, 5000};
        flow.remote = {remote, 443};
        look.flows.append(flow);
    }
    // ingest records into a separate scratch store, so its rows do not add to today's count in
    // store.
    QTemporaryDir other;
    VellStore scratch(other.filePath("scratch.sqlite"));
    const NetMonitor::Identities identities{
        {NetMonitor::processKey(1, "p"), AppIdentity{"com.example.p", "P", "/usr/bin/p", "com.example.p", false}}};
    monitor.ingest(look, identities, scratch);
    ASSERT_EQ(monitor.live().size(), 3);

    // Of seven open new-app alerts, only the five newest are kept, newest first (app6 down to
    // app2). The two rule alerts and the allowed one never appear.
    const MenuBarSummary s = MenuBarSummary::make(monitor, &store, noon + 3600);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.liveConnections, 2);
    EXPECT_EQ(s.todayConnections, 3);
    EXPECT_EQ(s.todayApps, 2);
    ASSERT_EQ(s.newAppAlerts.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.newAppAlerts[i].appName, QString("app%1").arg(6 - i));

    // No store: nothing recorded, nothing waiting.
    EXPECT_EQ(MenuBarSummary::make(monitor, nullptr, noon), (MenuBarSummary{false, 2, 0, 0, {}}));
}

TEST(MenuBarMenu, LinesInOrder)
{
    VellAlert a = alert(AlertKind::newApp, "Chat & Co", noon);
    a.id = 41;
    a.remote = "chat.example:443";
    const MenuBarSummary s{true, 2, 3, 2, {a}};
    // The down arrow carries the first rate and the up arrow the second, with three spaces
    // between, each formatted by Fmt::rate.
    const QString rates = QString::fromUtf8("\u2193 ") + Fmt::rate(2048) + QString::fromUtf8("   \u2191 ") +
                          Fmt::rate(0);
    const QList<MenuBarEntry> expected{
        {Kind::text, "CRVN Portmoor"},
        {Kind::text, QString::fromUtf8("Monitoring \u00b7 2 connections right now")},
        {Kind::text, "Today: 3 connections from 2 apps"},
        {Kind::text, rates},
        {Kind::separator, {}},
        {Kind::text, "New apps connecting:"},
        // U+26A0 with the text-style selector U+FE0E.
        {Kind::alert, QString::fromUtf8("\xe2\x9a\xa0\xef\xb8\x8e Chat & Co \xe2\x80\x94 chat.example:443"), 41},
        {Kind::separator, {}},
        {Kind::open, "Open Portmoor"},
        {Kind::pauseResume, "Pause Monitoring"},
        {Kind::separator, {}},
        {Kind::quit, "Quit CRVN Portmoor"},
    };
    EXPECT_EQ(MenuBarMenu::entries(s, 2048, 0), expected);

    // With no alerts, the header and alert lines become one placeholder at index 5. That moves
    // Pause/Resume up to index 8, and a summary that is not running offers Resume.
    const QList<MenuBarEntry> paused = MenuBarMenu::entries(MenuBarSummary{}, 0, 0);
    EXPECT_EQ(paused[1].title, "Monitoring paused");
    EXPECT_EQ(paused[5], (MenuBarEntry{Kind::text, "No new-app alerts waiting"}));
    EXPECT_EQ(paused[8], (MenuBarEntry{Kind::pauseResume, "Resume Monitoring"}));

    // Without a store: no day's figures and no alerts, the commands stay.
    const QList<MenuBarEntry> storeless = MenuBarMenu::entries(s, 0, 0, false);
    ASSERT_EQ(storeless.size(), 9);
    EXPECT_EQ(storeless[2].title, MenuBarMenu::noStoreLine);
    EXPECT_EQ(storeless[5].kind, Kind::open);
}

// Each call flips the monitor and writes VellPrefs::monitorOn to match. The monitor is stopped at
// the end so that no polling outlives the test.
TEST(MenuBarMenu, PauseAndResumeAreRemembered)
{
    NetMonitor monitor;
    monitor.snapshotProvider = [] { return NetSnapshot(); };
    monitor.start();
    MenuBarMenu::pauseOrResume(monitor);
    EXPECT_FALSE(monitor.running());
    EXPECT_FALSE(VellPrefs::monitorOn());
    MenuBarMenu::pauseOrResume(monitor);
    EXPECT_TRUE(monitor.running());
    EXPECT_TRUE(VellPrefs::monitorOn());
    monitor.stop();
}
