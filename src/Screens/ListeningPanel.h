#pragma once

#include "Kit/Refresh.h"
#include "Monitor/LiveState.h"

#include <QFont>
#include <QList>
#include <QStringList>
#include <QWidget>

class NetMonitor;
class PanelTitle;
class QLabel;
class QVBoxLayout;

// The chip grid of the listening panel: texts laid out in rows of four, in
// order, whatever their length. Chips are kept and only their texts change.
class FlowLayoutRows : public QWidget {
    Q_OBJECT
public:
    static constexpr int perRow = 4;

    explicit FlowLayoutRows(const QStringList& items = {}, QWidget* parent = nullptr);
    void setItems(const QStringList& items);
    const QStringList& items() const { return items_; }

    // The items cut into consecutive rows of four; the last may hold fewer.
    static QList<QStringList> rows(const QStringList& items);

private:
    QStringList items_;
    QVBoxLayout* column_;
    QList<QWidget*> rowWidgets_;
};

// The apps accepting incoming connections, as the monitor's last look found
// them: a title with the number of listening sockets, what that means, and a
// chip per socket (the first 40).
class ListeningPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int chipCap = 40;

    explicit ListeningPanel(NetMonitor* monitor = nullptr, QWidget* parent = nullptr);

    // "Mail · TCP 993", with " (this Mac only)" for a socket bound to loopback.
    static QString chipText(const ListeningSocket& socket);
    // The chips of the first 40 sockets, in the list's order.
    static QStringList chipTexts(const QList<ListeningSocket>& sockets);
    // "3 listening": every socket, not only those with a chip.
    static QString countText(qsizetype sockets);

    PanelTitle* title() const { return title_; }
    FlowLayoutRows* chips() const { return chips_; }

private:
    void refresh();

    NetMonitor* monitor_;
    PanelTitle* title_;
    FlowLayoutRows* chips_;
    RefreshScheduler refresh_;
};
