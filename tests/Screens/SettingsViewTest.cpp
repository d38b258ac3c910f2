#include "ManagementFixture.h"

#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Kit/ChromeButton.h"
#include "Look/ChromeSegments.h"
#include "Look/ChromeToggle.h"
#include "Look/PanelTitle.h"
#include "Screens/SettingsView.h"

#include <QDateTime>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <limits>

namespace {

class SettingsViewTest : public ManagementTest {
protected:
    // Flushes after construction so the controls already show the stored preferences when a test
    // reads them.
    std::unique_ptr<SettingsView> view()
    {
        auto v = std::make_unique<SettingsView>(model, monitor);
        RefreshScheduler::flushAll();
        return v;
    }
    // Reads the raw stored value, so tests can tell what was written from what the screen shows.
    static QVariant stored(const QString& key) { return Settings::shared().value(key); }
    // Returns the index of the first selected segment, or -1 when none is selected.
    static int selectedChoice(const ChromeSegments* segments)
    {
        for (int i = 0; i < segments->count(); ++i) {
            if (segments->isSelected(i))
                return i;
        }
        return -1;
    }
};

TEST_F(SettingsViewTest, EveryPreferenceUnset)
{
    VellRender::setSnapshotMode(true);
    auto v = view();
    EXPECT_TRUE(v->monitorSwitch()->isOn());
    EXPECT_TRUE(v->rdnsSwitch()->isOn());
    EXPECT_TRUE(v->keepWatchingSwitch()->isOn());
    EXPECT_FALSE(v->startAtLoginSwitch()->isOn());
    EXPECT_TRUE(v->notifySwitch()->isOn());
    EXPECT_FALSE(v->ownerAutoSwitch()->isOn());
    EXPECT_EQ(v->intervalLabel()->text(), "Look every 3 seconds");
    EXPECT_EQ(v->slider()->value(), 3);
    EXPECT_EQ(selectedChoice(v->historyChoice()), 1); // 90 days
    EXPECT_EQ(v->retentionLabel()->text(),
              "Connection history older than 90 days is removed automatically (checked at launch and every hour). "
              "Rules, apps and alerts are always kept.");
    EXPECT_EQ(v->databaseLabel()->text(), "Database: " + VellInfo::databasePath());
    EXPECT_TRUE(v->privacyLabel()->text().contains("(RDAP, starting at rdap.org)"));
    EXPECT_TRUE(v->button(QString::fromUtf8("Export Everything\u2026"))->isProminent());
    EXPECT_FALSE(v->button("About")->isProminent());
    QStringList titles;
    for (const PanelTitle* title : v->findChildren<PanelTitle*>())
        titles << title->title();
    EXPECT_EQ(titles, QStringList({"Monitoring", "Menu bar and login", "Alerts", "Privacy", "History and data",
                                   "Look and help"}));
    savePicture(v.get(), 1000, "settings-defaults.png");
    // Showing the screen wrote nothing.
    for (const QString& key :
         {VellPrefs::notifyKey, VellPrefs::rdnsKey, VellPrefs::ownerAutoKey, VellPrefs::pollKey, VellPrefs::monitorKey,
          VellPrefs::keepWatchingKey, VellPrefs::startAtLoginKey, VellPrefs::historyDaysKey})
        EXPECT_FALSE(Settings::shared().contains(key)) << key.toStdString();
}

TEST_F(SettingsViewTest, ShowingAStoredIntervalNeverWritesOrRestarts)
{
    monitor.start();
    // With nothing stored the monitor polls every 3000 ms, the same 3 seconds the screen shows by
    // default.
    ASSERT_EQ(monitor.pollInterval(), 3000);
    auto v = view();
    struct Case {
        QVariant value;
        const char* label;
        int position;
    };
    // Each case pairs a stored value with its expected label and slider position. 0 reads "0
    // seconds" with the slider at 1. 1.9 reads "1 second" with the slider at 2. 20 puts the slider
    // at 15. NaN falls back to 3. 1.0 reads "1 second" at 1.
    const Case cases[] = {
        {QVariant(0), "Look every 0 seconds", 1},
        {QVariant(1.9), "Look every 1 second", 2},
        {QVariant(20), "Look every 20 seconds", 15},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), "Look every 3 seconds", 3},
        {QVariant(1.0), "Look every 1 second", 1},
    };
    for (const Case& c : cases) {
        Settings::shared().setValue(VellPrefs::pollKey, c.value);
        RefreshScheduler::flushAll();
        EXPECT_EQ(v->intervalLabel()->text(), c.label);
        EXPECT_EQ(v->slider()->value(), c.position) << c.label;
        const QVariant now = stored(VellPrefs::pollKey);
        // NaN never equals itself, so a NaN case passes when both the stored value and the
        // expected value are NaN.
        EXPECT_TRUE(now == c.value || (std::isnan(now.toDouble()) && std::isnan(c.value.toDouble()))) << c.label;
        // A screen made while the value is stored writes nothing either.
        SettingsView fresh(model, monitor);
        RefreshScheduler::flushAll();
        EXPECT_EQ(fresh.slider()->value(), c.position) << c.label;
    }
    // A restart would have taken up the stored interval.
    EXPECT_EQ(monitor.pollInterval(), 3000);
}

TEST_F(SettingsViewTest, MovingTheSliderStoresWholeSecondsAndRestarts)
{
    monitor.start();
    auto v = view();
    v->slider()->setValue(5); // as the user's drag does
    // Stored as the double 5.0, not as the slider's integer.
    EXPECT_EQ(stored(VellPrefs::pollKey), QVariant(5.0));
    EXPECT_EQ(monitor.pollInterval(), 5000); // restarted on the new interval
    RefreshScheduler::flushAll();
    EXPECT_EQ(v->intervalLabel()->text(), "Look every 5 seconds");

    // A stopped monitor stays stopped.
    monitor.stop();
    v->slider()->setValue(7);
    EXPECT_EQ(stored(VellPrefs::pollKey), QVariant(7.0));
    EXPECT_FALSE(monitor.running());
}

TEST_F(SettingsViewTest, TheMonitorSwitchStoresThenStopsOrStarts)
{
    monitor.start();
    auto v = view();
    // The switch starts on with nothing stored. The first click stores false and stops the running
    // monitor, and the second stores true and starts it again.
    v->monitorSwitch()->click();
    EXPECT_EQ(stored(VellPrefs::monitorKey), QVariant(false));
    EXPECT_FALSE(monitor.running());
    EXPECT_FALSE(v->monitorSwitch()->isOn());
    v->monitorSwitch()->click();
    EXPECT_EQ(stored(VellPrefs::monitorKey), QVariant(true));
    EXPECT_TRUE(monitor.running());
    EXPECT_TRUE(v->monitorSwitch()->isOn());
}

TEST_F(SettingsViewTest, PlainSwitchesOnlyStore)
{
    auto v = view();
    // These four switches have no effect beyond their key. Each is clicked once and must flip both
    // its stored value and its shown state.
    const std::pair<ChromeToggle*, QString> switches[] = {{v->rdnsSwitch(), VellPrefs::rdnsKey},
                                                          {v->keepWatchingSwitch(), VellPrefs::keepWatchingKey},
                                                          {v->notifySwitch(), VellPrefs::notifyKey},
                                                          {v->ownerAutoSwitch(), VellPrefs::ownerAutoKey}};
    for (const auto& [toggle, key] : switches) {
        const bool was = toggle->isOn();
        toggle->click();
        EXPECT_EQ(stored(key), QVariant(!was)) << key.toStdString();
        EXPECT_EQ(toggle->isOn(), !was) << key.toStdString();
    }
    // The monitor was never started here and must stay stopped, and no message may appear.
    EXPECT_FALSE(monitor.running());
    EXPECT_EQ(message(), "<none>");
}

TEST_F(SettingsViewTest, StartAtLoginWhileTestingKeepsTheSwitchAndThePreference)
{
    // With testing set, login items are never changed, so every click on the switch ends in a
    // failure message.
    VellRuntime::setTesting(true);
    auto v = view();
    v->startAtLoginSwitch()->click();
    EXPECT_EQ(message(), QString::fromUtf8("macOS didn't add the login item: Login items are never changed while "
                                           "testing. You can also add CRVN Portmoor in System Settings \u2192 General "
                                           "\u2192 Login Items.")
                             .toUtf8());
    // After the failed add the key stays unwritten and the switch off. After the failed removal
    // below, the stored true and the switch are both kept.
    EXPECT_FALSE(Settings::shared().contains(VellPrefs::startAtLoginKey));
    EXPECT_FALSE(v->startAtLoginSwitch()->isOn());

    // Storing true directly turns the switch on once the refresh has run.
    Settings::shared().setValue(VellPrefs::startAtLoginKey, true);
    RefreshScheduler::flushAll();
    EXPECT_TRUE(v->startAtLoginSwitch()->isOn());
    v->startAtLoginSwitch()->click();
    EXPECT_EQ(message(), "macOS didn't remove the login item: Login items are never changed while testing.");
    EXPECT_EQ(stored(VellPrefs::startAtLoginKey), QVariant(true));
    EXPECT_TRUE(v->startAtLoginSwitch()->isOn());
}

TEST_F(SettingsViewTest, HistoryChoiceAndRetention)
{
    // 45 is stored before the view exists. The second segment is selected and the label keeps the
    // stored 45 days, without rewriting the value.
    Settings::shared().setValue(VellPrefs::historyDaysKey, 45);
    auto v = view();
    EXPECT_EQ(selectedChoice(v->historyChoice()), 1);
    EXPECT_TRUE(v->retentionLabel()->text().startsWith("Connection history older than 45 days "));
    EXPECT_EQ(stored(VellPrefs::historyDaysKey), QVariant(45)); // not rewritten

    const ChromeSegments* segments = v->historyChoice();
    // Clicks the centre of the fourth segment as a user would. It stores 0, which the label reads
    // as keeping history until it is cleared.
    QTest::mouseClick(v->historyChoice(), Qt::LeftButton, {}, segments->segmentRect(3).center().toPoint());
    EXPECT_EQ(stored(VellPrefs::historyDaysKey).toInt(), 0);
    RefreshScheduler::flushAll();
    EXPECT_EQ(selectedChoice(segments), 3);
    EXPECT_EQ(v->retentionLabel()->text(), "History is kept until you clear it.");

    // With history kept forever there is no cutoff, so this button only explains that there is
    // nothing to clear.
    v->button("Clear Old History Now")->click();
    EXPECT_EQ(message(),
              QString::fromUtf8("History is set to \u201CKeep forever\u201D, so there is nothing to clear.").toUtf8());
}

TEST_F(SettingsViewTest, ClearAllHistoryRemovesEveryRow)
{
    // Three rows one day apart, each a minute before the current wall-clock second, on ports 443,
    // 444 and 445.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    for (int day = 0; day < 3; ++day)
        store->recordConnection("com.example.app", NetProto::tcp, Endpoint("81.2.69.142", 443 + day), 50000, "", "en0",
                                now - day * 86400.0 - 60, 100, 200);
    ASSERT_EQ(store->connectionCount(), 3);
    auto v = view();

    // Outside testing the question comes first; cancelling keeps everything.
    AppModel::Confirmation asked;
    // Records the question and answers no, as a user cancelling would.
    AppModel::confirm = [&](const AppModel::Confirmation& c) {
        asked = c;
        return false;
    };
    v->button(QString::fromUtf8("Clear All History\u2026"))->click();
    EXPECT_EQ(asked.message, "Clear all connection history?");
    EXPECT_EQ(store->connectionCount(), 3);
    EXPECT_EQ(message(), "<none>");

    VellRuntime::setTesting(true);
    v->button(QString::fromUtf8("Clear All History\u2026"))->click();
    EXPECT_EQ(store->connectionCount(), 0);
    EXPECT_EQ(message(), "History cleared.");
}

TEST_F(SettingsViewTest, RevealAndNotificationSettingsSayNothing)
{
    auto v = view();
    QStringList revealed;
    // Captures the revealed paths instead of showing them. Only the database file is revealed.
    AppModel::reveal = [&](const QStringList& paths) { revealed = paths; };
    v->button("Show in Finder")->click();
    EXPECT_EQ(revealed, QStringList{VellInfo::databasePath()});

    QList<QUrl> opened;
    // Opening fails here, yet no message appears, unlike the Security screen's item buttons.
    Opener::open = [&](const QUrl& url) {
        opened << url;
        return false;
    };
    v->button("Open Notification Settings")->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("x-apple.systempreferences:com.apple.Notifications-Settings.extension")});
    EXPECT_EQ(message(), "<none>");
}

} // namespace
