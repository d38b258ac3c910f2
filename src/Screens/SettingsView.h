#pragma once

#include "Kit/Refresh.h"

#include <QList>
#include <QWidget>

class AppModel;
class ChromeSegments;
class ChromeToggle;
class CVChromeButton;
class NetMonitor;
class QLabel;
class QSlider;

// What each control of the Settings screen shows while its key is unset.
struct SettingsDefaults {
    bool notify = true;
    bool rdns = true;
    bool ownerAuto = false;
    double poll = 3.0;
    bool monitorOn = true;
    bool keepWatching = true;
    bool startAtLogin = false;
    int historyDays = 90;
};

// The Settings screen. Every control shows its preference as stored (the
// defaults apply only to an unset key) and writes it as soon as the user
// changes it; the switches are controlled, so a refused change (a login item
// the system would not add) keeps showing the stored state. Switching
// monitoring starts or stops the monitor, and moving the interval slider
// restarts it; showing a stored value never writes anything.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    // On the shared model and monitor.
    SettingsView();
    SettingsView(AppModel& model, NetMonitor& monitor, const SettingsDefaults& defaults = SettingsDefaults(),
                 QWidget* parent = nullptr);

    void refreshNow();

    ChromeToggle* monitorSwitch() const { return monitorOn_; }
    ChromeToggle* rdnsSwitch() const { return rdns_; }
    ChromeToggle* keepWatchingSwitch() const { return keepWatching_; }
    ChromeToggle* startAtLoginSwitch() const { return startAtLogin_; }
    ChromeToggle* notifySwitch() const { return notify_; }
    ChromeToggle* ownerAutoSwitch() const { return ownerAuto_; }
    QLabel* intervalLabel() const { return interval_; }
    QSlider* slider() const { return slider_; }
    ChromeSegments* historyChoice() const { return history_; }
    QLabel* retentionLabel() const { return retention_; }
    QLabel* privacyLabel() const { return privacy_; }
    QLabel* databaseLabel() const { return database_; }
    // The buttons by their titles.
    CVChromeButton* button(const QString& title) const;

private:
    void refresh();
    bool storedBool(const QString& key, bool fallback) const;
    double storedPoll() const;
    int storedHistoryDays() const;
    ChromeToggle* storedSwitch(const QString& title, const QString& key, bool fallback, QWidget* parent);
    CVChromeButton* addButton(const QString& title, bool prominent, QWidget* parent);
    void sliderMoved(int value);
    void setMonitoring(bool on);
    void setStartAtLogin(bool on);

    AppModel& model_;
    NetMonitor& monitor_;
    SettingsDefaults defaults_;
    ChromeToggle* monitorOn_;
    ChromeToggle* rdns_;
    ChromeToggle* keepWatching_;
    ChromeToggle* startAtLogin_;
    ChromeToggle* notify_;
    ChromeToggle* ownerAuto_;
    QLabel* interval_;
    QSlider* slider_;
    ChromeSegments* history_;
    QLabel* retention_;
    QLabel* privacy_;
    QLabel* database_;
    QList<CVChromeButton*> buttons_;
    QList<QLabel*> dimTexts_;
    QList<QLabel*> plainTexts_;
    RefreshScheduler refresh_;
};
