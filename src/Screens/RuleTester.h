#pragma once

#include "Kit/Refresh.h"
#include "Screens/RuleTesting.h"

#include <QWidget>

class PendingBlockLabel;
class QComboBox;
class QLabel;
class QLineEdit;
class VellStore;

// The rules screen's last panel: pick an app, type a destination and a port,
// and it says which saved rule would decide such a connection. It changes
// nothing. Its inputs live as long as the widget: leaving the screen drops
// them.
class RuleTester : public QWidget {
    Q_OBJECT
public:
    explicit RuleTester(VellStore& store, QWidget* parent = nullptr);

    // The inputs: the picked app key ("*" for any app), the destination and
    // the port as typed.
    const QString& testApp() const { return testApp_; }
    QString testHost() const;
    QString testPort() const;

    QComboBox* appPicker() const { return picker_; }
    QLineEdit* hostField() const { return host_; }
    QLineEdit* portField() const { return port_; }
    // The result line; hidden while the destination is empty.
    QLabel* resultLabel() const { return result_; }
    PendingBlockLabel* pendingLabel() const { return pending_; }

    // Decides again from the rules as `rules` gives them (the list the
    // screen drew in the same pass).
    void showResult(const QList<Rule>& rules);
    // Reads the store's apps again and refills the picker, keeping the
    // choice and the focus.
    void reloadApps();
    // Puts the three inputs as given.
    void setInputs(const QString& app, const QString& host, const QString& port);

private:
    VellStore& store_;
    QString testApp_ = QStringLiteral("*");
    QComboBox* picker_;
    QLineEdit* host_;
    QLineEdit* port_;
    QLabel* result_;
    PendingBlockLabel* pending_;
    // What the picker holds, and what the result was decided from: the
    // screen and the tester both ask after a change of the rules.
    QList<AppPicker::Entry> entries_;
    struct Decided {
        QList<Rule> rules;
        QString app, host, port;
    };
    std::optional<Decided> decided_;
    RefreshScheduler refresh_;
    RefreshScheduler appsRefresh_;
};
