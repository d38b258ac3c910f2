/*
 * Fills one sample store through `VellSnapshot::fillSample` once for the whole suite, then checks
 * the apps, alerts, rules and traffic minutes in it, the monitor's live rows and listening
 * sockets, and AppModel's security state. SetUpTestSuite swaps the shared store for a fresh one in
 * a temporary folder, resets the monitor session and fixes the clock at `now` before filling.
 * TearDownTestSuite unfixes the clock, puts back the previously shared store and resets the
 * session again. Look times are derived from the fixed clock, so `lookTime` and `minuteOf` can
 * find the exact minute of any look.
 */
#include "SelfTest/SnapshotSample.h"
#include "App/AppModel.h"
#include "Monitor/NetMonitor.h"
#include "SelfTest/SelfTestEnvironment.h"
#include "SelfTest/VellSelfTest.h"
#include "Shared/WallClock.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

// The picture mode's sample, filled once through the real monitor into a
// fresh store, as the mode does it.

namespace {

class SnapshotSample : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        VellSelfTest::configureKit();
        environment_ = new SelfTestEnvironment(QString(), SelfTestEnvironment::OnExit::restoreHooks);
        folder_ = new QTemporaryDir;
        store_ = std::make_shared<VellStore>(folder_->filePath("sample.sqlite"));
        // The previously shared store is kept on the heap so TearDownTestSuite can restore it
        // after the suite.
        previous_ = new std::shared_ptr<VellStore>(VellStore::shared());
        VellStore::setShared(store_);
        NetMonitor::shared().resetSession();
        // The clock is fixed before filling, so every stored time follows from `now`.
        WallClock::setFixed(now);
        VellSnapshot::fillSample(*store_);
    }

    static void TearDownTestSuite()
    {
        WallClock::setFixed(std::nullopt);
        VellStore::setShared(*previous_);
        NetMonitor::shared().resetSession();
        // The suite's own reference to the store is dropped while its temporary folder still
        // exists; the folder is deleted only afterwards.
        store_.reset();
        delete previous_;
        delete folder_;
        delete environment_;
    }

    static VellStore& store() { return *store_; }
    static constexpr double now = TestSupport::noon;
    // When the look `i` was taken.
    static double lookTime(int i) { return now - 18'000 + 120.0 * i; }

    // The traffic minute of look `i`.
    static TrafficPoint minuteOf(int i)
    {
        // The look time is rounded down to its minute; for example, 3630 s gives minute 3600, and
        // points from 3600 to 3659 are searched for one timed exactly at the minute.
        const double minute = std::floor(lookTime(i) / 60) * 60;
        for (const TrafficPoint& p : store().traffic(minute, minute + 59))
            if (p.time == minute)
                return p;
        // If that minute holds no point, a default-constructed point is returned.
        return {};
    }

    // This is the one static without an inline definition, so it is defined outside the class
    // below.
    static std::shared_ptr<VellStore> store_;

private:
    static inline SelfTestEnvironment* environment_ = nullptr;
    static inline QTemporaryDir* folder_ = nullptr;
    static inline std::shared_ptr<VellStore>* previous_ = nullptr;
};

std::shared_ptr<VellStore> SnapshotSample::store_;

} // namespace

TEST_F(SnapshotSample, EightAppsAreLearnedQuietlyAndTheThreeLaterOnesEachRaiseOneNewAppAlert)
{
    // The map is keyed by app name, so the comparison ignores the order in which the store lists
    // the apps.
    QMap<QString, AppStatus> statuses;
    for (const AppRecord& app : store().apps())
        statuses.insert(app.name, app.status);
    const QMap<QString, AppStatus> expected{
        {"Safari", AppStatus::learned},
        {"Mail", AppStatus::learned},
        {"Music", AppStatus::learned},
        {"Messages", AppStatus::learned},
        {"mDNSResponder", AppStatus::learned},
        {"Cloud Backup", AppStatus::learned},
        {"Video Call", AppStatus::learned},
        {"Printer Utility", AppStatus::learned},
        {"Photo Sync Helper", AppStatus::new_},
        {"Game Launcher", AppStatus::allowed},
        {"updater-agent", AppStatus::suspicious},
    };
    EXPECT_EQ(statuses, expected);

    // Newest first: the apps that joined at looks 120, 90 and 40.
    QList<std::tuple<QString, AlertStatus, double>> newApps;
    // Only new-app alerts are kept, in the order the store returns them.
    for (const VellAlert& alert : store().alerts(500))
        if (alert.kind == AlertKind::newApp)
            newApps.append({alert.appName, alert.status, alert.time});
    ASSERT_EQ(newApps.size(), 3);
    // Look numbers become times through `lookTime`; for example, look 120 is `now - 18000 +
    // 14400`, that is `now - 3600`.
    const QList<std::tuple<QString, AlertStatus, int>> joined{{"Game Launcher", AlertStatus::allowed, 120},
                                                              {"updater-agent", AlertStatus::suspicious, 90},
                                                              {"Photo Sync Helper", AlertStatus::open, 40}};
    for (qsizetype i = 0; i < joined.size(); ++i) {
        EXPECT_EQ(std::get<0>(newApps[i]), std::get<0>(joined[i]));
        EXPECT_EQ(std::get<1>(newApps[i]), std::get<1>(joined[i]));
        EXPECT_EQ(std::get<2>(newApps[i]), lookTime(std::get<2>(joined[i])));
    }
}

TEST_F(SnapshotSample, KeepsTheFiveRulesWithTheirNotesAndTheAllowRuleOfTheAllowedApp)
{
    QStringList rules;
    for (const Rule& rule : store().rules())
        rules << rule.summary() + " | " + rule.note;
    // The order and the text are both checked; the last rule, with its note, comes from an allowed
    // alert.
    EXPECT_EQ(rules,
              QStringList({
                  "Allow: Safari \u2192 Anywhere | I use it every day",
                  "Alert me: Any app \u2192 *.photoshare.example | Unknown photo service",
                  "Block: Photo Sync Helper \u2192 203.0.113.66 port 8443 (TCP) | Didn't install this on purpose",
                  "Alert me: Any app \u2192 Anywhere port 22 (TCP) | Tell me about any SSH",
                  "Allow: Cloud Backup \u2192 198.51.100.0/24 | ",
                  "Allow: Game Launcher \u2192 Anywhere | Allowed from an alert",
              }))
        << rules.join('\n').toStdString();
}

TEST_F(SnapshotSample, TrafficShowsTheSpikesAndTheUploadBurst)
{
    // The first look only learns: nothing is counted for it; every later
    // look has its own minute.
    EXPECT_EQ(store().traffic(lookTime(0) - 60, lookTime(149) + 60).size(), 149);
    EXPECT_EQ(minuteOf(0).bytesIn, 0);
    // Every seventeenth look takes in six times as much as its neighbours.
    for (int i = 17; i <= 136; i += 17) {
        EXPECT_GT(minuteOf(i).bytesIn, 3 * minuteOf(i - 1).bytesIn) << i;
        EXPECT_GT(minuteOf(i).bytesIn, 3 * minuteOf(i + 1).bytesIn) << i;
    }
    // The backup app uploads from look 60 to look 85, both included.
    EXPECT_GT(minuteOf(60).bytesOut, 10 * minuteOf(59).bytesOut);
    EXPECT_GT(minuteOf(85).bytesOut, 10 * minuteOf(86).bytesOut);
    EXPECT_GT(store().connectionCount(), 14);
}

TEST_F(SnapshotSample, TheNewestLookIsLiveWithTheTwoListeningSocketsAndTheModelHoldsTheMacsState)
{
    const NetMonitor& monitor = NetMonitor::shared();
    EXPECT_TRUE(std::any_of(monitor.live().begin(), monitor.live().end(), [](const LiveConnection& row) {
        return row.app.name == VellSnapshot::photoSyncName && row.host == "sync.photoshare.example";
    }));
    QStringList sockets;
    for (const ListeningSocket& socket : monitor.listening())
        sockets << socket.app.name + ":" + QString::number(socket.port);
    // The listening sockets are compared in the monitor's order, as "name:port".
    EXPECT_EQ(sockets, QStringList({"Cloud Backup:17500", "Music:3689"}));
    EXPECT_EQ(store().knownHostNames().size(), 10);

    const AppModel& model = AppModel::shared();
    QStringList items;
    for (const SecurityItem& item : model.security())
        items << item.id + "=" + CheckStatuses::text(item.status);
    // Good, except block-all (information), FileVault off (bad), macOS
    // updates by hand and Screen Sharing on (worth a look).
    EXPECT_EQ(items.join(' '), "firewall=good stealth=good blockall=info filevault=bad gatekeeper=good sip=good "
                               "updates=warning remotelogin=good sharing=warning");
    EXPECT_TRUE(model.securityChecked());
    QStringList firewall;
    for (const FirewallAppEntry& entry : model.firewallApps())
        firewall << entry.path + (entry.allow ? " allowed" : " blocked");
    // The firewall entries are compared in the model's order, with their allowed or blocked state.
    EXPECT_EQ(firewall, QStringList({"/Applications/Video Call.app allowed", "/System/Applications/Music.app allowed",
                                     "/Applications/Printer Utility.app blocked", "/usr/sbin/smbd blocked"}));
    ASSERT_EQ(model.owners().size(), 1);
    EXPECT_EQ(model.owners().begin()->country, "US");
}
