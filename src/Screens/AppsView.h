#pragma once

#include "Kit/Refresh.h"
#include "Look/GlassRow.h"
#include "Screens/RowStack.h"
#include "Screens/RowTable.h"
#include "Store/KeptApps.h"
#include "Store/StoreRecords.h"

#include <QWidget>

#include <optional>

class AppIconView;
class AppModel;
class ChromeSegments;
class CVAnodizedPill;
class CVChromeButton;
class CVSearchField;
class NetMonitor;
class TextCell;
class VellStore;

// One known app: its icon, name and kind, its status pill, when it was first
// and last seen, its byte totals and the buttons that change its standing or
// start a rule for it. A refresh only changes what it shows.
class AppsRow : public GlassRow {
    Q_OBJECT
public:
    AppsRow(AppModel& model, QWidget* parent = nullptr);
    void setApp(const AppRecord& app, double now);
    const AppRecord& app() const { return app_; }

    // The texts shown: name, kind, status, first seen, last seen, totals.
    QStringList texts() const;
    CVAnodizedPill* pill() const { return pill_; }
    CVChromeButton* allowButton() const { return allow_; }
    CVChromeButton* suspiciousButton() const { return suspicious_; }
    CVChromeButton* ruleButton() const { return rule_; }

private:
    AppModel& model_;
    AppRecord app_;
    AppIconView* icon_;
    TextCell* name_;
    TextCell* kind_;
    CVAnodizedPill* pill_;
    TextCell* firstSeen_;
    TextCell* lastSeen_;
    TextCell* totals_;
    CVChromeButton* allow_;
    CVChromeButton* suspicious_;
    CVChromeButton* rule_;
};

// The Apps screen: every app the program has met, most recently seen first,
// narrowed by status and by a search of name and key, at most 500 rows. The
// list is read from the store at every refresh (after every look of the
// monitor, which moves byte totals and "Last seen" without a change the store
// announces, and after each change it does announce) and its rows are updated
// in place; the filter and search are the screen's own, the selection is the
// model's.
class AppsView : public QWidget {
    Q_OBJECT
public:
    AppsView();
    // On the shared monitor.
    AppsView(AppModel& model, VellStore& store, QWidget* parent = nullptr);
    AppsView(AppModel& model, NetMonitor& monitor, VellStore& store, QWidget* parent = nullptr);

    QString filter() const { return filter_; }
    QString search() const { return search_; }
    // Puts the segment's value and the search text as given.
    void setFilter(const QString& filter, const QString& search);
    CVSearchField* searchField() const { return searchField_; }
    ChromeSegments* segments() const { return segments_; }
    // The rows that exist (those in and near the view), top to bottom.
    QList<AppsRow*> rows() const { return rows_.inOrder(); }
    // The row of an app in view; null for one scrolled away or not listed.
    AppsRow* row(const QString& key) const { return rows_.row(key); }
    // The apps the list holds, top to bottom, in view or scrolled away.
    const QList<AppRecord>& listed() const { return listed_; }
    // The rows, their heads and the text shown while no app passes.
    RowTable* table() const { return table_; }

private:
    void refresh();

    AppModel& model_;
    VellStore& store_;
    KeptApps kept_;
    QString filter_ = QStringLiteral("all");
    QString search_;
    CVSearchField* searchField_;
    ChromeSegments* segments_;
    RowTable* table_;
    KeyedRows<AppsRow> rows_;
    // What the rows are filled from until the next refresh (rows scrolled
    // into view are filled later).
    QList<AppRecord> listed_;
    std::optional<QString> selected_;
    double now_ = 0;
    RefreshScheduler refresh_;
};
