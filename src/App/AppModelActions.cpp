// What the user decides about alerts, apps and rules.
#include "App/AppModel.h"

#include "App/ModelSupport.h"
#include "Store/VellStore.h"

using ModelSupport::errorText;

void AppModel::decide(const VellAlert& alert, bool allow)
{
    // Each action in this file does nothing without a shared store; save instead answers with text
    // for the editor.
    const auto store = VellStore::shared();
    if (!store)
        return;
    // On failure attempt has already put the error in the banner, and the toast and open alerts
    // are left as they were.
    if (!attempt([&] { store->decide(alert, allow); }))
        return;
    // The toast is hidden when it is about the same app, whatever alert it came from.
    if (toast_ && toast_->appKey == alert.appKey)
        setToast(std::nullopt);
    refreshOpenAlerts();
    setMessage(alert.appName +
               (allow ? QStringLiteral(" is allowed. You won't be alerted about it again.")
                      : QStringLiteral(" is marked suspicious. You'll get an alert each time it reaches a new "
                                       "destination.")));
}

void AppModel::dismiss(const VellAlert& alert)
{
    const auto store = VellStore::shared();
    if (!store)
        return;
    if (!attempt([&] { store->setAlertStatus(alert.id, AlertStatus::dismissed); }))
        return;
    // Unlike decide, the toast is matched by alert id, not by app.
    if (toast_ && toast_->id == alert.id)
        setToast(std::nullopt);
    refreshOpenAlerts();
}

void AppModel::setAppStatus(const AppRecord& app, AppStatus status)
{
    const auto store = VellStore::shared();
    if (!store)
        return;
    if (status == AppStatus::allowed) {
        // Allowing goes through the alert decision so that the app-wide
        // allow rule is added; id 0 addresses no stored alert.
        VellAlert alert;
        alert.id = 0;
        alert.time = ModelSupport::now();
        alert.kind = AlertKind::newApp;
        alert.appKey = app.key;
        alert.appName = app.name;
        alert.status = AlertStatus::open;
        decide(alert, true);
        return;
    }
    // Any other status goes straight to the store: no rule is added and nothing is said on
    // success.
    attempt([&] { store->setAppStatus(app.key, status); });
}

void AppModel::newRule(const Rule& rule)
{
    setEditingRule(rule);
}

std::optional<QString> AppModel::save(const Rule& rule)
{
    const auto store = VellStore::shared();
    if (!store)
        return QStringLiteral("No database.");
    // The store receives a mutable copy, and the banner summarises that copy as it is after
    // saving, not the caller's rule.
    Rule saved = rule;
    try {
        store->save(saved);
    } catch (const std::exception& error) {
        // On failure the editor stays open on the rule and the error text is returned rather than
        // shown in the banner.
        return errorText(error);
    }
    setEditingRule(std::nullopt);
    setMessage(QStringLiteral("Rule saved: ") + saved.summary());
    return std::nullopt;
}

void AppModel::deleteRule(const Rule& rule)
{
    const auto store = VellStore::shared();
    if (!store)
        return;
    if (attempt([&] { store->deleteRule(rule.id); }))
        setMessage(QStringLiteral("Rule deleted."));
}

void AppModel::toggle(const Rule& rule)
{
    const auto store = VellStore::shared();
    if (!store)
        return;
    // The flipped copy is saved whole; the caller's rule is untouched.
    Rule flipped = rule;
    flipped.enabled = !rule.enabled;
    attempt([&] { store->save(flipped); });
}
