// The model's state, the Security Check and the macOS Firewall actions.
#include "App/AppModel.h"

#include "App/ModelSupport.h"
#include "App/Reveal.h"
#include "Base/Opener.h"
#include "Capture/VellCommand.h"
#include "Monitor/NetMonitor.h"
#include "Platform/ToolPaths.h"
#include "Security/FirewallAdmin.h"
#include "Security/SecurityParsers.h"

#include <QMetaObject>

#include <algorithm>
#include <climits>

using ModelSupport::now;

// The default runs the real tools through readSecurity(); refreshSecurity copies whatever is
// installed here when each check starts, so a replacement affects only later checks.
std::function<AppModel::SecurityReading()> AppModel::securityReader = [] { return AppModel::readSecurity(); };
std::function<void(const QString&, OwnerLookup::Completion)> AppModel::ownerFetch = OwnerLookup::fetch;
// Left empty here: clearHistory treats an empty confirm as a refusal, so outside testing nothing
// is cleared until the interface installs its dialog.
std::function<bool(const AppModel::Confirmation&)> AppModel::confirm;
std::function<void(const QStringList&)> AppModel::reveal = Reveal::inFileManager;

AppModel::SecurityReading AppModel::readSecurity(const SecurityCheck::CommandRunner& run,
                                                 const SecurityCheck::FileReader& read)
{
    SecurityReading reading;
    reading.items = SecurityCheck::evaluate(SecurityCheck::gather(run, read));
    // The firewall list is read last, with a 10-second bound; a run that answers nothing leaves
    // listing empty for the parser.
    std::optional<QString> listing;
    if (auto out = run(QString::fromLatin1(ToolPaths::socketfilterfw), {QStringLiteral("--listapps")}, 10))
        listing = out->text;
    reading.firewallApps = SecurityParsers::firewallApps(listing);
    return reading;
}

AppModel::SecurityReading AppModel::readSecurity()
{
    // VellCommand::run is wrapped in a lambda to match the CommandRunner signature used both by
    // gather and for the firewall list.
    return readSecurity([](const QString& path, const QStringList& args,
                           double timeout) { return VellCommand::run(path, args, timeout); },
                        SecurityCheck::readPreferenceFile);
}

AppModel::AppModel(QObject* parent) : QObject(parent)
{
    // One check at a time; its own thread, so it never waits behind other work.
    securityThread_.setMaxThreadCount(1);
}

AppModel::~AppModel()
{
    // A running check hands back to this object; let it finish first.
    securityThread_.waitForDone();
}

AppModel& AppModel::shared()
{
    // A function-local static: the lambda runs once, on the first call, and the model is never
    // deleted, so the monitor's callback that holds the raw pointer stays valid for the rest of
    // the process.
    static AppModel* const instance = [] {
        auto* model = new AppModel;
        // The one point where a look reaches the model.
        NetMonitor::shared().ownerLookup = [model](const QList<LiveConnection>& live) {
            model->lookUpOwnerAutomatically(live);
        };
        return model;
    }();
    return *instance;
}

void AppModel::setScreen(Screen screen)
{
    assign(screen_, screen, &AppModel::screenChanged);
}
void AppModel::setMessage(const std::optional<QString>& message)
{
    assign(message_, message, &AppModel::messageChanged);
}
// Only exceptions derived from std::exception are turned into a banner message; anything else goes
// on to the caller.
bool AppModel::attempt(const std::function<void()>& work, const QString& failurePrefix)
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        setMessage(failurePrefix + ModelSupport::errorText(error));
        return false;
    }
}

void AppModel::setToast(const std::optional<VellAlert>& toast)
{
    assign(toast_, toast, &AppModel::toastChanged);
}
void AppModel::setEditingRule(const std::optional<Rule>& rule)
{
    assign(editingRule_, rule, &AppModel::editingRuleChanged);
}
void AppModel::setSelectedLive(const std::optional<QString>& id)
{
    assign(selectedLive_, id, &AppModel::selectedLiveChanged);
}
void AppModel::setSelectedApp(const std::optional<QString>& key)
{
    assign(selectedApp_, key, &AppModel::selectedAppChanged);
}

void AppModel::refreshSecurity()
{
    // A second request while a check runs is dropped, not queued; applyFirewall sets
    // rereadPending_ when its re-read must not be lost.
    if (checkingSecurity_)
        return;
    assign(checkingSecurity_, true, &AppModel::checkingSecurityChanged);
    // The reader is copied into the task, so replacing securityReader later does not change a
    // check already running; an empty reader yields an empty reading.
    securityThread_.start([this, reader = securityReader] {
        SecurityReading reading = reader ? reader() : SecurityReading();
        // The queued call runs handBack on this object's thread, the main thread, so fields and
        // signals are only touched there and never from the pool thread.
        QMetaObject::invokeMethod(
            this, [this, reading = std::move(reading)] { handBack(reading); }, Qt::QueuedConnection);
    });
}

bool AppModel::waitForSecurityCheck(std::chrono::milliseconds bound)
{
    // waitForDone takes an int of milliseconds, and a negative value means wait forever; clamping
    // to 0..INT_MAX keeps, for example, a bound of 5,000,000,000 ms from wrapping negative.
    return securityThread_.waitForDone(int(std::clamp<qint64>(bound.count(), 0, INT_MAX)));
}

void AppModel::handBack(const SecurityReading& reading)
{
    // checkingSecurity_ goes false only after the items, app list and time are stored, so an
    // observer reacting to it sees the finished reading.
    assign(security_, reading.items, &AppModel::securityChanged);
    assign(firewallApps_, reading.firewallApps, &AppModel::firewallAppsChanged);
    assign(securityChecked_, now(), &AppModel::securityCheckedChanged);
    assign(checkingSecurity_, false, &AppModel::checkingSecurityChanged);
    // A pending re-read starts only after the flag went false; otherwise refreshSecurity's own
    // guard would turn it away.
    if (rereadPending_) {
        rereadPending_ = false;
        refreshSecurity();
    }
}

SecurityCheck::Score AppModel::securityScore() const
{
    return SecurityCheck::score(security_);
}

std::optional<SecurityItem> AppModel::item(const QString& id) const
{
    for (const SecurityItem& i : security_) {
        // If ids repeat, the first item in evaluation order is returned.
        if (i.id == id)
            return i;
    }
    return std::nullopt;
}

void AppModel::openSettings(const SecurityItem& item)
{
    // A true answer means one of the item's links opened; otherwise the banner tells the user
    // where to look.
    if (Opener::first(item.urls))
        return;
    setMessage(QStringLiteral("macOS didn't open that settings pane. Open System Settings and look for \u201C") +
               item.title + QStringLiteral("\u201D."));
}

void AppModel::applyFirewall(const FirewallChange& change)
{
    // One change at a time: a press that reaches us while macOS is still
    // asking for the password of another is dropped, not queued behind it.
    if (firewallBusy_)
        return;
    assign(firewallBusy_, true, &AppModel::firewallBusyChanged);
    // The call blocks while the prompt is up; the busy flag set just before it is what turns away
    // other presses that arrive in the meantime.
    const FirewallAdmin::Result result = FirewallAdmin::apply(change);
    assign(firewallBusy_, false, &AppModel::firewallBusyChanged);
    // The result holds either a VellError or a success; any alternative other than the error is
    // reported as done.
    if (const auto* error = std::get_if<VellError>(&result))
        setMessage(error->errorDescription());
    else
        setMessage(QStringLiteral("Done: ") + change.title() + u'.');
    // The screen must show the firewall's real state: a check already under
    // way may have read it before the change, so another follows it.
    if (checkingSecurity_)
        rereadPending_ = true;
    else
        refreshSecurity();
}
