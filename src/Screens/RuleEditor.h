#pragma once

#include "Kit/Refresh.h"
#include "Store/Rule.h"
#include "Store/StoreRecords.h"

#include <QWidget>

#include <optional>

class AppModel;
class CVChromeButton;
class PendingBlockLabel;
class QComboBox;
class QLabel;
class QLineEdit;

// The content of the rule-editor sheet: which app, which destination, port
// and protocol, which action, a note and whether the rule is on. It edits a
// copy of the rule and hands it to AppModel::save, which validates and
// stores it and closes the sheet; Cancel closes the sheet and saves nothing.
// Return saves, Escape cancels. Needs an open store for its app list.
class RuleEditor : public QWidget {
    Q_OBJECT
public:
    explicit RuleEditor(const Rule& rule, QWidget* parent = nullptr);
    RuleEditor(const Rule& rule, AppModel& model, QWidget* parent = nullptr);

    // The rule as edited so far.
    const Rule& rule() const { return rule_; }
    // The last error shown under the form.
    const std::optional<QString>& error() const { return error_; }
    QString title() const;

    // Save Rule: reads the port field, then asks the model to save; on
    // failure shows why and keeps the sheet, the typed port and the rule.
    void save();
    // Cancel: closes the sheet, nothing saved.
    void cancel();
    // Choose App…: an app picked in the file panel becomes the rule's app.
    void chooseApp();
    // Picks the app with this key, as choosing it in the picker does.
    void pickApp(const QString& key);

    QComboBox* appPicker() const { return picker_; }
    QLineEdit* hostField() const { return host_; }
    QLineEdit* portField() const { return port_; }
    QLineEdit* noteField() const { return note_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QLabel* actionText() const { return actionText_; }
    PendingBlockLabel* pendingLabel() const { return pending_; }

    static QString explanation(RuleAction action);

private:
    void reloadApps();
    void showAction();
    void showError();

    Rule rule_;
    AppModel& model_;
    std::optional<QString> error_;
    QList<AppRecord> apps_;
    QComboBox* picker_;
    QLineEdit* host_;
    QLineEdit* port_;
    QLineEdit* note_;
    QLabel* actionText_;
    PendingBlockLabel* pending_;
    QLabel* errorLabel_;
    QWidget* segments_[2];
    QWidget* toggle_;
    RefreshScheduler refresh_;
};
