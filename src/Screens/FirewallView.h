#pragma once

#include "Kit/Refresh.h"
#include "Screens/FirewallRows.h"
#include "Screens/TextCell.h"

#include <QList>
#include <QWidget>

class AppModel;
class CVAnodizedPill;
class CVChromeButton;
class PanelTitle;
class QLabel;
class QVBoxLayout;

// The status dot of a firewall switch: green and glowing when on, grey when
// off, faint grey when the switch could not be read.
class FirewallDot : public QWidget {
    Q_OBJECT
public:
    explicit FirewallDot(QWidget* parent = nullptr);
    void setState(bool known, bool on);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool known_ = false;
    bool on_ = false;
    double z_;
};

// One of the three switch rows.
struct FirewallSwitchRow {
    FirewallDot* dot;
    QLabel* title;
    QLabel* state;
    CVChromeButton* button;
    FirewallRows::Switch shown;
};

// One app of the firewall's list.
class FirewallAppRow : public QWidget {
    Q_OBJECT
public:
    FirewallAppRow(AppModel& model, const FirewallAppEntry& entry, QWidget* parent = nullptr);
    const FirewallAppEntry& entry() const { return entry_; }
    TextCell* name() const { return name_; }
    TextCell* path() const { return path_; }
    CVAnodizedPill* pill() const { return pill_; }
    CVChromeButton* flipButton() const { return flip_; }
    CVChromeButton* removeButton() const { return remove_; }

private:
    FirewallAppEntry entry_;
    TextCell* name_;
    TextCell* path_;
    CVAnodizedPill* pill_;
    CVChromeButton* flip_;
    CVChromeButton* remove_;
};

// The macOS Firewall screen: the firewall's three switches as the last
// Security Check read them, the apps in its own list, and why it cannot stop
// outgoing traffic. Every change is one FirewallChange handed to the model,
// which asks macOS for the administrator password and reads the firewall
// again; the screen keeps no state of its own.
class FirewallView : public QWidget {
    Q_OBJECT
public:
    // On the shared model.
    FirewallView();
    explicit FirewallView(AppModel& model, QWidget* parent = nullptr);

    void refreshNow();

    const QList<FirewallSwitchRow>& switchRows() const { return switches_; }
    CVChromeButton* openSettingsButton() const { return openSettings_; }
    CVChromeButton* rereadButton() const { return reread_; }
    PanelTitle* appsTitle() const { return appsTitle_; }
    const QList<FirewallAppRow*>& appRows() const { return apps_; }
    QLabel* emptyLabel() const { return empty_; }
    CVChromeButton* addButton() const { return add_; }

private:
    void refresh();
    void addApp();

    AppModel& model_;
    QList<FirewallSwitchRow> switches_;
    CVChromeButton* openSettings_;
    CVChromeButton* reread_;
    PanelTitle* appsTitle_;
    QVBoxLayout* appList_;
    QList<FirewallAppRow*> apps_;
    QLabel* empty_;
    CVChromeButton* add_;
    QList<QLabel*> dimTexts_;
    RefreshScheduler refresh_;
};
