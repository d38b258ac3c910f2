#pragma once

#include "Kit/Refresh.h"
#include "Look/GlassRow.h"
#include "Look/VellColors.h"
#include "Monitor/LiveState.h"
#include "Screens/LiveFilter.h"
#include "Screens/RowStack.h"
#include "Screens/RowTable.h"

#include <QWidget>

class AppIconView;
class AppModel;
class ChromeSegments;
class ChromeToggle;
class ConnectionDetail;
class CVChromeButton;
class CVSearchField;
class ListeningPanel;
class NetMonitor;
class RuleBadge;
class TextCell;

// One connection of the live list: the app, the destination and what kind of
// place it is, the protocol, the rates in and out and the deciding rule. A
// new look only changes what it shows.
class LiveRow : public GlassRow {
    Q_OBJECT
public:
    explicit LiveRow(const LiveConnection& conn, QWidget* parent = nullptr);
    void setConnection(const LiveConnection& conn, const VellColors& pal);
    const LiveConnection& connection() const { return conn_; }

    // The texts shown, cell by cell: app, destination, detail, protocol, in, out.
    QStringList texts() const;
    TextCell* rateInCell() const { return rateIn_; }
    RuleBadge* badge() const { return badge_; }

private:
    LiveConnection conn_;
    AppIconView* icon_;
    TextCell* name_;
    TextCell* destination_;
    TextCell* detail_;
    TextCell* proto_;
    TextCell* rateIn_;
    TextCell* rateOut_;
    RuleBadge* badge_;
};

// The Live Connections screen: the monitor's last look, busiest first, one
// row per connected flow, narrowed by the user's search, scope and loopback
// switch; Pause and Resume; the listening panel below; and beside the list the
// detail pane of the selected connection. The filter settings are the
// screen's own and start afresh whenever the screen is built; the selection
// is the model's. Refreshes update the rows in place.
class LiveView : public QWidget {
    Q_OBJECT
public:
    LiveView();
    LiveView(AppModel& model, NetMonitor& monitor, QWidget* parent = nullptr);

    const LiveFilter::Filter& filter() const { return filter_; }
    // Puts the search text, scope and loopback switch as given.
    void setFilter(const LiveFilter::Filter& filter);
    CVSearchField* searchField() const { return search_; }
    ChromeSegments* scopePicker() const { return scope_; }
    ChromeToggle* loopbackSwitch() const { return loopback_; }
    CVChromeButton* pauseButton() const { return pause_; }
    ListeningPanel* listeningPanel() const { return listening_; }
    // The rows that exist (those in and near the view), top to bottom.
    QList<LiveRow*> rows() const { return rows_.inOrder(); }
    // The row of a connection in view; null for one scrolled away or not drawn.
    LiveRow* row(const QString& id) const { return rows_.row(id); }
    // The connections the list holds, top to bottom, in view or scrolled away.
    const QList<LiveConnection>& listed() const { return listed_; }
    // The rows, their heads and the text shown while no row passes.
    RowTable* table() const { return table_; }
    // Null until a connection is first selected; hidden while none is.
    ConnectionDetail* detail() const { return detail_; }

private:
    void refresh();

    AppModel& model_;
    NetMonitor& monitor_;
    LiveFilter::Filter filter_;
    CVSearchField* search_;
    ChromeSegments* scope_;
    ChromeToggle* loopback_;
    CVChromeButton* pause_;
    RowTable* table_;
    KeyedRows<LiveRow> rows_;
    // What the rows are filled from until the next refresh (rows scrolled
    // into view are filled later).
    QList<LiveConnection> listed_;
    std::optional<QString> selectedID_;
    VellColors pal_;
    ListeningPanel* listening_;
    QWidget* detailFrame_;
    ConnectionDetail* detail_ = nullptr;
    RefreshScheduler refresh_;
};
