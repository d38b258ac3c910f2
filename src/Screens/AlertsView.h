#pragma once

#include "Kit/Refresh.h"
#include "Store/StoreRecords.h"

#include <QList>
#include <QWidget>

#include <memory>

class AlertRow;
class AlertsRow;
class AppModel;
class ChromeSegments;
class CVChromeButton;
class QHBoxLayout;
class QLabel;
class RowStack;
class VellStore;
template <class Row>
class KeyedRows;
template <class Row>
class WrappingHeights;

// The inbox of stored alerts: the alerts still waiting for the user, or all
// of them, newest first (at most 800), each in a full alert row with its
// answers; and the CSV export of every alert. The header stays in place while
// the list scrolls. The list is read from the store on every refresh, which
// follows each change of the store; rows are kept by alert id and updated in
// place, so answering one alert leaves the others (and the scroll) alone.
// Only the rows in view exist: another segment refills a screenful of rows.
class AlertsView : public QWidget {
    Q_OBJECT
public:
    // On the shared model and store (which must be open).
    AlertsView();
    AlertsView(AppModel& model, std::shared_ptr<VellStore> store, QWidget* parent = nullptr);
    ~AlertsView() override;

    bool onlyOpen() const { return onlyOpen_; }
    void setOnlyOpen(bool onlyOpen);

    // Asks for a file and writes every alert to it as CSV, whatever the
    // segment shows. A cancelled panel writes nothing; a failed write leaves
    // the old file as it was and says why in the message banner.
    void exportAlerts();

    // Reads the store and updates the list now.
    void refreshNow();

    // What the screen shows, for tests and pictures: the alerts of the list
    // in order, the rows that exist (those in view, top to bottom; every row
    // in pictures) and the row of an alert, when it exists.
    const QList<VellAlert>& alerts() const { return alerts_; }
    QList<AlertRow*> rows() const;
    AlertRow* rowFor(qint64 id) const;
    RowStack* stack() const { return stack_; }
    QString segmentLabel(int index) const;
    ChromeSegments* segments() const { return segments_; }
    CVChromeButton* exportButton() const { return export_; }
    // Hidden while the list holds alerts.
    QLabel* emptyLabel() const { return empty_; }

private:
    void refresh();
    ChromeSegments* makeSegments();

    AppModel& model_;
    std::shared_ptr<VellStore> store_;
    bool onlyOpen_ = true;
    qint64 openCount_ = 0;
    QHBoxLayout* header_ = nullptr;
    ChromeSegments* segments_ = nullptr;
    CVChromeButton* export_ = nullptr;
    RowStack* stack_ = nullptr;
    std::unique_ptr<KeyedRows<AlertsRow>> rows_;
    WrappingHeights<AlertsRow>* heights_ = nullptr;
    QLabel* empty_ = nullptr;
    // The alerts the rows show, as the last refresh read them.
    QList<VellAlert> alerts_;
    RefreshScheduler refresh_;
};
