#pragma once

#include "Store/StoreRecords.h"

#include <QFont>
#include <QList>
#include <QWidget>

// The busiest apps of a period: per app its name and total bytes on a line,
// and under it a glowing bar as long as its share of the busiest app's total.
// Painted, at least 200 points high, with its entries at the top.
class TopAppsList : public QWidget {
    Q_OBJECT
public:
    explicit TopAppsList(QWidget* parent = nullptr);

    void setApps(const QList<BusyApp>& apps);
    const QList<BusyApp>& apps() const { return apps_; }
    // Back to no list given: nothing drawn, not even the empty text.
    void forget();
    bool isGiven() const { return given_; }

    // The largest total, or 1 when there is none or it is below 1.
    static double scale(const QList<BusyApp>& apps);
    // A bar's length for `total` bytes over `room` pixels: its share of the
    // scale, never shorter than 3 points.
    static double barLength(ByteSums::Sum total, double scale, double room, double zoom = 1);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double entryHeight() const;

    QList<BusyApp> apps_;
    // No list given yet (the first answer is still being read): no empty text.
    bool given_ = false;
    QFont nameFont_;
    QFont bytesFont_;
    QFont emptyFont_;
    double z_;
};
