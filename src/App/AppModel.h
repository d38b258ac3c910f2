#pragma once

#include "App/Screen.h"
#include "Capture/OwnerLookup.h"
#include "Monitor/LiveState.h"
#include "Security/FirewallAppEntry.h"
#include "Security/FirewallChange.h"
#include "Security/SecurityCheck.h"
#include "Security/SecurityItem.h"
#include "Store/Rule.h"
#include "Store/StoreRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <optional>

// The application's state behind the screens: what the user looks at, what
// the system has to tell them, the last Mac Security Check with the macOS
// Firewall's app list, the rule being edited and the address-owner
// bookkeeping, together with every user action that is not plain navigation.
// Knows no screen; reaches the store and the monitor through their shared
// instances when an action runs. Main thread only: the Security Check runs
// on a thread of its own and hands its result back to the main thread.
class AppModel final : public QObject {
    Q_OBJECT

public:
    using Owners = QHash<QString, OwnerInfo>;
    using OwnerErrors = QHash<QString, QString>;
    using Addresses = QSet<QString>;

private:
    // Every field tells its observers on every assignment, also when the
    // value stays the same.
    Q_PROPERTY(Screen screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(std::optional<QString> message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(std::optional<VellAlert> toast READ toast WRITE setToast NOTIFY toastChanged)
    Q_PROPERTY(QList<SecurityItem> security READ security NOTIFY securityChanged)
    Q_PROPERTY(QList<FirewallAppEntry> firewallApps READ firewallApps NOTIFY firewallAppsChanged)
    Q_PROPERTY(std::optional<double> securityChecked READ securityChecked NOTIFY securityCheckedChanged)
    Q_PROPERTY(bool checkingSecurity READ checkingSecurity NOTIFY checkingSecurityChanged)
    Q_PROPERTY(std::optional<Rule> editingRule READ editingRule WRITE setEditingRule NOTIFY editingRuleChanged)
    Q_PROPERTY(std::optional<QString> selectedLive READ selectedLive WRITE setSelectedLive NOTIFY selectedLiveChanged)
    Q_PROPERTY(std::optional<QString> selectedApp READ selectedApp WRITE setSelectedApp NOTIFY selectedAppChanged)
    Q_PROPERTY(Owners owners READ owners NOTIFY ownersChanged)
    Q_PROPERTY(Addresses ownerBusy READ ownerBusy NOTIFY ownerBusyChanged)
    Q_PROPERTY(OwnerErrors ownerErrors READ ownerErrors NOTIFY ownerErrorsChanged)
    Q_PROPERTY(bool firewallBusy READ firewallBusy NOTIFY firewallBusyChanged)

public:
    // What one Security Check hands back: the items in evaluation order and
    // the firewall's app list in the tool's order.
    struct SecurityReading {
        QList<SecurityItem> items;
        QList<FirewallAppEntry> firewallApps;
    };
    // Reads the Mac for one Security Check, off the main thread. Replaceable
    // (tests and the self-test hand in recorded answers); the default is
    // readSecurity().
    static std::function<SecurityReading()> securityReader;
    // Asks the registry who owns an address; the completion runs on the main
    // thread. Replaceable; the default is OwnerLookup::fetch.
    static std::function<void(const QString& address, OwnerLookup::Completion completion)> ownerFetch;

    // A question the user must confirm before something is lost.
    struct Confirmation {
        QString message;
        QString informative;
        QString confirmTitle; // the default button
        QString cancelTitle;
    };
    // Shows the question modally and answers whether the user confirmed. The
    // user interface installs its dialog; without one nothing is confirmed.
    static std::function<bool(const Confirmation&)> confirm;
    // Brings the file manager forward with the files selected. The default
    // asks the desktop's file manager; while testing it does nothing.
    static std::function<void(const QStringList& paths)> reveal;

    // The Security Check commands and preference files, then the firewall's
    // app list (10 s); a list that cannot be read is empty.
    static SecurityReading readSecurity(const SecurityCheck::CommandRunner& run, const SecurityCheck::FileReader& read);
    static SecurityReading readSecurity();

    explicit AppModel(QObject* parent = nullptr);
    ~AppModel() override;

    // The process-wide model, made on first use; it lives as long as the
    // process. Making it also makes the shared monitor start the automatic
    // owner lookup at the end of every look.
    static AppModel& shared();

    Screen screen() const { return screen_; }
    // The message banner's text; none hides the banner.
    const std::optional<QString>& message() const { return message_; }
    // The alert shown as a toast; none hides it.
    const std::optional<VellAlert>& toast() const { return toast_; }
    // The items of the last completed Security Check.
    const QList<SecurityItem>& security() const { return security_; }
    const QList<FirewallAppEntry>& firewallApps() const { return firewallApps_; }
    // When the last Security Check was handed back.
    std::optional<double> securityChecked() const { return securityChecked_; }
    bool checkingSecurity() const { return checkingSecurity_; }
    // The rule open in the rule editor; none means the editor is closed.
    const std::optional<Rule>& editingRule() const { return editingRule_; }
    // The flow key of the selected live connection.
    const std::optional<QString>& selectedLive() const { return selectedLive_; }
    // The key of the selected app.
    const std::optional<QString>& selectedApp() const { return selectedApp_; }
    // Owner answers known since launch, by the address as it was asked for.
    const Owners& owners() const { return owners_; }
    // Addresses whose lookup is under way.
    const Addresses& ownerBusy() const { return ownerBusy_; }
    // Addresses whose last lookup failed, with the error's text.
    const OwnerErrors& ownerErrors() const { return ownerErrors_; }
    bool firewallBusy() const { return firewallBusy_; }

    void setScreen(Screen screen);
    void setMessage(const std::optional<QString>& message);
    void setToast(const std::optional<VellAlert>& toast);
    void setEditingRule(const std::optional<Rule>& rule);
    void setSelectedLive(const std::optional<QString>& id);
    void setSelectedApp(const std::optional<QString>& key);

    // Security Check and macOS Firewall.

    // Starts a Security Check in the background unless one is running; the
    // result arrives in the fields.
    void refreshSecurity();
    // Waits at most `bound` for a check running in the background to come
    // back from its thread; its result is not handed back. For the end of
    // the program, once no tool can start (its runs then return at once): a
    // check left going would run on into the process's exit. True when none
    // is running any more.
    bool waitForSecurityCheck(std::chrono::milliseconds bound);
    SecurityCheck::Score securityScore() const;
    // The item of the last check with exactly this id.
    std::optional<SecurityItem> item(const QString& id) const;
    // Opens the item's settings pane (its links in order), or says that none opened.
    void openSettings(const SecurityItem& item);
    // Applies the change through the administrator prompt (blocking), reports
    // the outcome and reads the firewall again. Does nothing while another
    // change is under way.
    void applyFirewall(const FirewallChange& change);

    // Alerts, apps and rules. Without a store they do nothing; save answers
    // "No database.".

    // Allows the alert's app (with an app-wide allow rule) or marks it suspicious.
    void decide(const VellAlert& alert, bool allow);
    void dismiss(const VellAlert& alert);
    void setAppStatus(const AppRecord& app, AppStatus status);
    // Opens the rule editor on the rule.
    void newRule(const Rule& rule = Rule());
    // A new rule proposed for a live connection; nothing is stored.
    static Rule ruleFor(const LiveConnection& conn);
    // None when saved (the editor closes), else the text the editor shows.
    std::optional<QString> save(const Rule& rule);
    void deleteRule(const Rule& rule);
    // Switches the rule on or off.
    void toggle(const Rule& rule);

    // Address owners.

    // The answer known in the model or saved in the store.
    std::optional<OwnerInfo> owner(const QString& ip);
    // Asks the registry unless the answer is known or a lookup is under way.
    void lookUpOwner(const QString& ip);
    // The automatic lookup after a look, when the user switched it on: asks
    // for the busiest public address of the live list whose owner is not
    // known, not being looked up and not failed before. At most one per call;
    // never while testing.
    void lookUpOwnerAutomatically(const QList<LiveConnection>& live);

    // Exports, import and history.

    void exportEverything();
    void exportHistory(const QList<ConnRecord>& rows);
    void exportRules();
    void importRules();
    void exportSecurityReport();
    void clearOldHistoryNow();
    // The silent retention clean-up.
    void autoCleanHistory();
    // After the user confirms; 0 days clears all history.
    void clearHistory(int olderThanDays);

    // Files to import larger than this are refused unread.
    static constexpr qint64 maxImportBytes = 16 * 1024 * 1024;

Q_SIGNALS:
    void screenChanged();
    void messageChanged();
    void toastChanged();
    void securityChanged();
    void firewallAppsChanged();
    void securityCheckedChanged();
    void checkingSecurityChanged();
    void editingRuleChanged();
    void selectedLiveChanged();
    void selectedAppChanged();
    void ownersChanged();
    void ownerBusyChanged();
    void ownerErrorsChanged();
    void firewallBusyChanged();

private:
    template <class T, class V>
    void assign(T& field, V&& value, void (AppModel::*changed)())
    {
        field = std::forward<V>(value);
        Q_EMIT(this->*changed)();
    }
    // Runs an action's work; when it throws, shows `failurePrefix` and the
    // error's text in the banner and answers false.
    bool attempt(const std::function<void()>& work, const QString& failurePrefix = {});
    void handBack(const SecurityReading& reading);
    void ownerFound(const QString& ip, const OwnerOutcome& outcome);
    void setOwner(const QString& ip, const OwnerInfo& info);
    void refreshOpenAlerts();

    Screen screen_ = Screen::dashboard;
    std::optional<QString> message_;
    std::optional<VellAlert> toast_;
    QList<SecurityItem> security_;
    QList<FirewallAppEntry> firewallApps_;
    std::optional<double> securityChecked_;
    bool checkingSecurity_ = false;
    std::optional<Rule> editingRule_;
    std::optional<QString> selectedLive_;
    std::optional<QString> selectedApp_;
    Owners owners_;
    Addresses ownerBusy_;
    OwnerErrors ownerErrors_;
    bool firewallBusy_ = false;

    // A firewall change asked for a re-read while a check was running: that
    // check may have read the firewall before the change, so one more runs
    // after it.
    bool rereadPending_ = false;
    QThreadPool securityThread_;
};
