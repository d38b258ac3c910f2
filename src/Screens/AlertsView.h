#pragma once

#include "Kit/Refresh.h"
#include "Store/StoreRecords.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>

class AlertRow;
class AppModel;
class ChromeSegments;
class CVChromeButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class VellStore;

// The inbox of stored alerts: the alerts still waiting for the user, or all
// of them, newest first (at most 800), each in a full alert row with its
// answers; and the CSV export of every alert. The header stays in place while
// the list scrolls. The list is read from the store on every refresh, which
// follows each change of the store; rows are kept by alert id and updated in
// place, so answering one alert leaves the others (and the scroll) alone.
class AlertsView : public QWidget {
    Q_OBJECT
public:
    // On the shared model and store (which must be open).
    AlertsView();
    AlertsView(AppModel& model, std::shared_ptr<VellStore> store, QWidget* parent = nullptr);

    bool onlyOpen() const { return onlyOpen_; }
    void setOnlyOpen(bool onlyOpen);

    // Asks for a file and writes every alert to it as CSV, whatever the
    // segment shows. A cancelled panel writes nothing; a failed write leaves
    // the old file as it was and says why in the message banner.
    void exportAlerts();

    // Reads the store and updates the list now.
    void refreshNow();

    // What the screen shows, for tests and pictures.
    const QList<AlertRow*>& rows() const { return shown_; }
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
    QVBoxLayout* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QHash<qint64, AlertRow*> byId_;
    QList<AlertRow*> shown_;
    RefreshScheduler refresh_;
};
