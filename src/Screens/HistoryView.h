#pragma once

#include "Kit/Refresh.h"
#include "Store/StoreRecords.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppModel;
class ChromeSegments;
class CVChromeButton;
class CVSearchField;
class HistoryTable;
class LegendDot;
class PanelTitle;
class QLabel;
class TopAppsList;
class TrafficChart;
class VellStore;

// What the store recorded for a period: traffic over time as a bar chart,
// the busiest apps, and the history rows (one per app, destination, protocol
// and day) found by the search, with the two exports. Every refresh runs the
// queries again; the period and the search live only as long as the screen.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    // On the shared model and store (which must be open).
    HistoryView();
    HistoryView(AppModel& model, std::shared_ptr<VellStore> store, QWidget* parent = nullptr);

    // The period in days (1, 7, 30) or 0 for everything.
    int range() const { return range_; }
    void setRange(int range);
    QString search() const;
    void setSearch(const QString& text);
    // The time the screen takes as now; the clock by default.
    void setClock(std::function<double()> clock);

    // The rows of the current query (at most 3000), as the table and "Export
    // These Rows…" see them.
    QList<ConnRecord> rows() const;

    void refreshNow();

    // What the screen shows, for tests and pictures.
    TrafficChart* chart() const { return chart_; }
    PanelTitle* trafficTitle() const { return trafficTitle_; }
    LegendDot* incomingLegend() const { return inLegend_; }
    LegendDot* outgoingLegend() const { return outLegend_; }
    TopAppsList* topApps() const { return topApps_; }
    HistoryTable* table() const { return table_; }
    QLabel* footer() const { return footer_; }
    CVChromeButton* exportRowsButton() const { return exportRows_; }
    CVChromeButton* exportEverythingButton() const { return exportAll_; }
    CVSearchField* searchField() const { return search_; }

private:
    void refresh();

    // What the last refresh read apart from the rows, and for which store
    // revision, period and minute.
    struct Summary {
        struct Key {
            qint64 revision;
            int range;
            qint64 minute;
            friend bool operator==(const Key&, const Key&) = default;
        };
        Key key;
        QList<TrafficPoint> points;
        double chartStart;
        QList<BusyApp> topApps;
    };

    AppModel& model_;
    std::shared_ptr<VellStore> store_;
    int range_ = 1;
    std::optional<Summary> summary_;
    std::function<double()> clock_;
    ChromeSegments* periods_ = nullptr;
    CVSearchField* search_ = nullptr;
    CVChromeButton* exportRows_ = nullptr;
    CVChromeButton* exportAll_ = nullptr;
    PanelTitle* trafficTitle_ = nullptr;
    TrafficChart* chart_ = nullptr;
    LegendDot* inLegend_ = nullptr;
    LegendDot* outLegend_ = nullptr;
    TopAppsList* topApps_ = nullptr;
    HistoryTable* table_ = nullptr;
    QLabel* footer_ = nullptr;
    RefreshScheduler refresh_;
};
