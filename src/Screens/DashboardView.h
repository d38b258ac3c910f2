#pragma once

#include "Kit/Refresh.h"
#include "Screens/AlertRow.h"
#include "Screens/RowStack.h"
#include "Store/StoreRecords.h"

#include <QList>
#include <QWidget>

class AppModel;
class CVChromeButton;
class GlowGraph;
class NetMonitor;
class PanelTitle;
class QHBoxLayout;
class QLabel;
class RingGauge;
class StatTile;
class TextCell;
class VellStore;

// One of the busiest apps of the last hour: its name and bytes each way, over
// a bar of its share of the busiest app's total, split into incoming and
// outgoing parts.
class BusyAppRow : public QWidget {
    Q_OBJECT
public:
    explicit BusyAppRow(QWidget* parent = nullptr);
    void setApp(const BusyApp& app, ByteSums::Sum largest);
    const BusyApp& app() const { return app_; }
    QString bytesText() const;

private:
    BusyApp app_;
    TextCell* name_;
    TextCell* bytes_;
    class BusyBar* bar_;
};

// One line of the Security Check summary: a glowing status dot, the item's
// title and its state.
class SecurityLine : public QWidget {
    Q_OBJECT
public:
    explicit SecurityLine(QWidget* parent = nullptr);
    void setItem(const QString& title, const QString& state, const QColor& status);
    QString title() const { return title_; }
    QString state() const { return state_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QString state_;
    QColor status_;
    QFont titleFont_;
    QFont stateFont_;
    double z_;
};

// The first screen: what the machine does on the network now and how its
// security settings look. The live traffic graph, four number tiles, the
// Security Check summary, the busiest apps of the last hour, the latest
// alerts and what the product can and cannot do. Every figure is worked out
// again at each refresh (after every look, store change and check); the
// store's counts and lists are read once per refresh.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    DashboardView();
    DashboardView(AppModel& model, NetMonitor& monitor, VellStore& store, QWidget* parent = nullptr);

    // What the screen shows, for tests and pictures.
    PanelTitle* trafficTitle() const { return trafficTitle_; }
    GlowGraph* graph() const { return graph_; }
    const QList<StatTile*>& tiles() const { return tiles_; }
    // Whether the open-alerts tile is tinted orange.
    bool alertsTileTinted() const { return alertsTinted_; }
    RingGauge* gauge() const { return gauge_; }
    QList<SecurityLine*> securityLines() const;
    QLabel* securityWaiting() const { return waiting_; }
    CVChromeButton* securityButton() const { return openSecurity_; }
    QList<BusyAppRow*> busyRows() const { return busyRows_.inOrder(); }
    QLabel* busyEmpty() const { return busyEmpty_; }
    QList<AlertRow*> alertRows() const { return alertRows_.inOrder(); }
    QLabel* alertsEmpty() const { return alertsEmpty_; }

private:
    void refresh();
    StatTile* makeTile(int index, bool tinted);

    AppModel& model_;
    NetMonitor& monitor_;
    VellStore& store_;
    PanelTitle* trafficTitle_;
    GlowGraph* graph_;
    QHBoxLayout* tileRow_;
    QList<StatTile*> tiles_;
    bool alertsTinted_ = false;
    RingGauge* gauge_;
    QList<SecurityLine*> securityLines_;
    QLabel* waiting_;
    CVChromeButton* openSecurity_;
    QLabel* busyEmpty_;
    RowStack* busyStack_;
    KeyedRows<BusyAppRow> busyRows_;
    QLabel* alertsEmpty_;
    RowStack* alertStack_;
    KeyedRows<AlertRow> alertRows_;
    RefreshScheduler refresh_;
};
