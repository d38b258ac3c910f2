#pragma once

#include "Kit/Refresh.h"
#include "Store/Rule.h"

#include <QWidget>

#include <memory>

class AppModel;
class CVPanel;
class QLabel;
class QVBoxLayout;
class RowStack;
class RuleRow;
class RuleTester;
template <class Row>
class KeyedRows;
template <class Row>
class WrappingHeights;
class VellStore;

// The rules screen: every saved rule in a table, in the store's order (by
// id), with its switch, Edit… and Delete; New Rule…, Import Rules… and Export
// Rules… above; a note while an enabled block rule exists; the rule tester
// below. It changes nothing itself: every action is one model call, and the
// table follows the store's rules list.
class RulesView : public QWidget {
    Q_OBJECT
public:
    // On the shared model and store, which must be open.
    explicit RulesView(QWidget* parent = nullptr);
    RulesView(AppModel& model, VellStore& store, QWidget* parent = nullptr);
    ~RulesView() override;

    // Asks "Delete this rule?" through AppModel::confirm and deletes the rule
    // when the user answers with Delete.
    void confirmDelete(const Rule& rule);

    RuleTester* tester() const { return tester_; }
    CVPanel* notePanel() const { return notePanel_; }
    QLabel* emptyText() const { return empty_; }
    // The row showing the rule with this id, or null (only the rows in view
    // exist).
    QWidget* rowFor(qint64 id) const;

    inline static const QString noteText = QStringLiteral(
        "Your Block rules are saved and Portmoor tells you every time one matches, but the connection still "
        "goes through. Real blocking of outgoing traffic needs a macOS content filter (a system extension "
        "approved by Apple). It will arrive in a free update; your Block rules will start working then without "
        "any changes.");
    inline static const QString emptyMessage = QStringLiteral(
        "No rules yet. Without rules Portmoor alerts you the first time each app connects. Add a rule to stay "
        "quiet about apps you trust, or to be alerted about specific destinations.");

    // Whether the block-rules note shows for these rules: some enabled block rule.
    static bool showsNote(const QList<Rule>& rules);

private:
    void refresh();

    AppModel& model_;
    VellStore& store_;
    CVPanel* notePanel_;
    RowStack* stack_;
    // The rows by rule id.
    std::unique_ptr<KeyedRows<RuleRow>> rows_;
    WrappingHeights<RuleRow>* heights_;
    // The rules the rows show, as the last refresh read them.
    QList<Rule> shownRules_;
    QLabel* empty_;
    RuleTester* tester_;
    RefreshScheduler refresh_;
};
