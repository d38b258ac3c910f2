#pragma once

#include "Kit/Refresh.h"
#include "Monitor/LiveState.h"

#include <QList>
#include <QWidget>

class AppIconView;
class AppModel;
class CVCaption;
class CVChromeButton;
class CVSymbolButton;
class PendingBlockLabel;
class QLabel;

// One fact of the detail pane: a small caption above a value the user can
// select and copy, wrapped to the pane's width.
class FactRow : public QWidget {
    Q_OBJECT
public:
    FactRow(const QString& caption, const QString& value, QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    // Leaves the label (and a selection in it) alone when the value is unchanged.
    void setValue(const QString& value);
    QString caption() const;
    QString value() const;
    QLabel* valueLabel() const { return value_; }

private:
    CVCaption* caption_;
    QLabel* value_;
};

// The pane beside the live list that explains the selected connection: which
// program, which process, where to, which port and protocol, what kind of
// place, since when and how many bytes; the registered owner of an internet
// address on request; the rule that decided it; and the actions "Make a
// Rule…" and "Show in Finder". It keeps nothing of its own: the live screen
// hands it the connection at every refresh, and the owner lookups come from
// the model.
class ConnectionDetail : public QWidget {
    Q_OBJECT
public:
    ConnectionDetail(const LiveConnection& conn, AppModel& model, QWidget* parent = nullptr);

    void setConnection(const LiveConnection& conn);
    const LiveConnection& connection() const { return conn_; }

    // What the pane shows, for tests and pictures.
    const QList<FactRow*>& facts() const { return facts_; }
    CVSymbolButton* closeButton() const { return close_; }
    // The owner section: exactly one of these is visible, or none for an
    // address that is not on the internet.
    FactRow* ownerFact() const { return owner_; }
    QLabel* askingText() const { return asking_; }
    CVChromeButton* ownerButton() const { return ownerButton_; }
    QLabel* ownerError() const { return ownerError_; }
    QWidget* ownerDivider() const { return ownerDivider_; }
    QLabel* ruleText() const { return rule_; }
    PendingBlockLabel* pendingNotice() const { return pending_; }
    CVChromeButton* makeRuleButton() const { return makeRule_; }
    CVChromeButton* revealButton() const { return reveal_; }

private:
    void refresh();

    LiveConnection conn_;
    AppModel& model_;
    AppIconView* icon_;
    QLabel* name_;
    QLabel* kind_;
    CVSymbolButton* close_;
    QList<FactRow*> facts_;
    QWidget* ownerDivider_;
    FactRow* owner_;
    QLabel* asking_;
    CVChromeButton* ownerButton_;
    QLabel* ownerError_;
    QLabel* rule_;
    PendingBlockLabel* pending_;
    CVChromeButton* makeRule_;
    CVChromeButton* reveal_;
    RefreshScheduler refresh_;
};
