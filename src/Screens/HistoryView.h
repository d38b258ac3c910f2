#pragma once

#include "Kit/Refresh.h"
#include "Screens/HistoryPlan.h"
#include "Store/StoreRecords.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppModel;
class ChromeSegments;
class HistoryRows;
class NetMonitor;
class PeriodSummary;
class CVChromeButton;
class CVSearchField;
class HistoryTable;
class LegendDot;
class PanelTitle;
class QLabel;
class StoreReader;
class TopAppsList;
class TrafficChart;
class VellStore;

// What the store recorded for a period: traffic over time as a bar chart,
// the busiest apps, and the history rows (one per app, destination, protocol
// and day) found by the search, with the two exports. The period and the
// search live only as long as the screen.
//
// It follows every look of the monitor. Over a long history the reads take
// up to seconds, so they run on a StoreReader's thread, and after the first
// answer for a period they are kept current from the store's own history
// writes (PeriodSummary, HistoryRows): a look costs what it wrote, not the
// period's rows. A refresh asks; the screen keeps showing what it has until
// the answer comes, and asks again once it came when looks went by
// meanwhile. An answer for a period or search that changed since is dropped.
// Left for another screen, it lets the writes go and forgets its answers, so
// coming back shows no answer of the last visit. While pictures are drawn
// (snapshot mode when the screen is built) the reads are answered at once,
// within the refresh.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    // On the shared model, monitor and store (which must be open).
    HistoryView();
    HistoryView(AppModel& model, std::shared_ptr<VellStore> store, QWidget* parent = nullptr);
    HistoryView(AppModel& model, NetMonitor& monitor, std::shared_ptr<VellStore> store, QWidget* parent = nullptr);
    ~HistoryView() override;

    // The period in days (1, 7, 30) or 0 for everything.
    int range() const { return range_; }
    void setRange(int range);
    QString search() const;
    void setSearch(const QString& text);
    // The time the screen takes as now; the clock by default.
    void setClock(std::function<double()> clock);

    // The rows of the current query (at most 3000), as the table and "Export
    // These Rows…" see them: the answer shown when it is current, else read
    // now.
    QList<ConnRecord> rows() const;

    void refreshNow();
    // Whether an answer the screen asked for has not arrived yet.
    bool isReading() const;
    // Whether the screen keeps its answers current from the store's writes.
    bool isFollowing() const { return summaryKept_ != nullptr; }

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

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void follow();
    void letGo();
    void askSummary(const HistoryPlan::Period& period, double now);
    void askRows(const HistoryPlan::Period& period);
    void showSummary();
    void showRows();

    // The chart and the busiest apps, read for a look, store revision, period
    // and minute (they do not depend on the search).
    struct Summary {
        struct Key {
            qint64 looks;
            qint64 revision;
            int range;
            std::optional<double> start;
            qint64 minute;
            friend bool operator==(const Key&, const Key&) = default;
        };
        Key key;
        HistoryPlan::Period period;
        double now = 0;
        QList<TrafficPoint> points;
        double chartStart = 0;
        QList<BusyApp> topApps;
    };
    // The rows found for a look, store revision, period start and search.
    struct Found {
        struct Key {
            qint64 looks;
            qint64 revision;
            int range;
            std::optional<double> start;
            QString search;
            friend bool operator==(const Key&, const Key&) = default;
        };
        Key key;
        QList<ConnRecord> rows;
    };
    Found::Key rowsKey(const HistoryPlan::Period& period) const;

    AppModel& model_;
    std::shared_ptr<VellStore> store_;
    // The period's answers kept current from the store's writes while the
    // screen is shown. Shared with the reads on the reader's thread, which
    // may still hold them after the screen let them go.
    std::shared_ptr<PeriodSummary> summaryKept_;
    std::shared_ptr<HistoryRows> rowsKept_;
    std::unique_ptr<StoreReader> reader_;
    int range_ = 1;
    qint64 looks_ = 0; // looks of the monitor so far
    // Looks came while an answer was on its way: ask again when it comes.
    bool summaryAgain_ = false;
    bool rowsAgain_ = false;
    // What was asked for last, and the answers shown.
    std::optional<Summary::Key> summaryAsked_;
    std::optional<Found::Key> rowsAsked_;
    std::optional<Summary> summary_;
    std::optional<Found> found_;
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
