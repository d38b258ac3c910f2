#pragma once

#include "App/Screen.h"
#include "Kit/Refresh.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

class AppModel;
class CVAnodizedPill;
class NetMonitor;
class QLabel;
class VellStore;

// One navigation row: the screen's symbol and title, and on the Alerts row
// the open-alert pill. The whole capsule takes the click.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(Screen screen, QWidget* parent = nullptr);
    Screen screen() const { return screen_; }
    bool isSelected() const { return selected_; }
    // Null on every row but Alerts.
    CVAnodizedPill* pill() const { return pill_; }
    void setSelected(bool selected);
    // 0 hides the pill.
    void setCount(qint64 count);

protected:
    void paintEvent(QPaintEvent*) override;
    // The capsule takes the click, padding included.
    bool hitButton(const QPoint& pos) const override;

private:
    Screen screen_;
    bool selected_ = false;
    // Whether the title took its colour yet (the constructor sets it once).
    bool tinted_ = false;
    QLabel* title_;
    CVAnodizedPill* pill_ = nullptr;
};

// The window's left column: the emblem and name, one row per screen, the
// monitoring status with the current rates, and the maker's credit. Clicking
// a row switches the screen; everything else follows the models.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    Sidebar(AppModel& model, NetMonitor& monitor, VellStore* store, QWidget* parent = nullptr);

    const QList<SidebarRow*>& rows() const { return rows_; }
    QString statusText() const;
    QString rateText() const;

    // The rate line: "↓ 1.2 KB/s   ↑ 300 bytes/s".
    static QString rateLine(double rateIn, double rateOut);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    AppModel& model_;
    NetMonitor& monitor_;
    QPointer<VellStore> store_;
    QList<SidebarRow*> rows_;
    class StatusDot* dot_;
    QLabel* status_;
    QLabel* rates_;
    RefreshScheduler refresh_;
};
