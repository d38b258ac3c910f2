/*
 * Sets up and tears down the process-wide state of a self-test run, saves and restores chosen user
 * preferences, and makes the application object for command-line modes. The environment's
 * initialiser list records each previous switch and hook before the constructor body changes them,
 * and the destructor puts them back only for restoreHooks. SavedPreferences reads its keys when it
 * is constructed and writes them back, in the same order, on restore.
 */
#include "SelfTest/SelfTestEnvironment.h"

#include "Base/SnapshotMode.h"
#include "Base/VellMutation.h"
#include "Base/VellPrefs.h"
#include "Base/VellRuntime.h"
#include "Kit/Theme.h"
#include "Kit/Zoom.h"
#include "Monitor/VellNotifier.h"
#include "Platform/Settings.h"
#include "SelfTest/PMTestRun.h"

SelfTestEnvironment::SelfTestEnvironment(const QString& mutateRaw, OnExit onExit)
    : real_(FirewallAdmin::executor), onExit_(onExit), testing_(VellRuntime::isTesting()),
      snapshotMode_(VellRender::snapshotMode()), notifications_(VellNotifier::enabled()),
      mutations_(VellMutation::active()), opener_(Opener::open)
{
    VellRuntime::setTesting(true);
    VellRender::setSnapshotMode(true);
    VellMutation::active() = SelfTestReport::mutations(mutateRaw);
    VellNotifier::setEnabled(false);
    // The recorders share their lists with this object, so a hook copied
    // elsewhere still records into the run's lists.
    Opener::open = [recorded = recorded_](const QUrl& url) {
        recorded->opened.append(url);
        return true;
    };
    FirewallAdmin::executor = [recorded = recorded_](const QString& script) -> FirewallAdmin::Result {
        recorded->scripts.append(script);
        return QString();
    };
}

SelfTestEnvironment::~SelfTestEnvironment()
{
    // With keepHooks nothing is restored. The recorders stay installed, and their lambdas hold the
    // shared lists alive after this object is gone.
    if (onExit_ != OnExit::restoreHooks)
        return;
    VellRuntime::setTesting(testing_);
    VellRender::setSnapshotMode(snapshotMode_);
    VellMutation::active() = mutations_;
    VellNotifier::setEnabled(notifications_);
    Opener::open = opener_;
    FirewallAdmin::executor = real_;
}

QList<QUrl> SelfTestEnvironment::opened() const
{
    return recorded_->opened;
}

QStringList SelfTestEnvironment::scripts() const
{
    return recorded_->scripts;
}

const QStringList& SavedPreferences::keys()
{
    static const QStringList list{
        CRVNThemes::key,
        CVZoom::key,
        VellPrefs::notifyKey,
        VellPrefs::pollKey,
        VellPrefs::ownerAutoKey,
        VellPrefs::rdnsKey,
        VellPrefs::monitorKey,
        VellPrefs::devNotesKey,
        VellPrefs::keepWatchingKey,
        VellPrefs::startAtLoginKey,
        VellPrefs::historyDaysKey,
    };
    return list;
}

SavedPreferences::SavedPreferences() : SavedPreferences(keys()) {}

SavedPreferences::SavedPreferences(const QStringList& keys) : keys_(keys)
{
    const Settings& settings = Settings::shared();
    // Whether a key was present is kept apart from its value, so restore can tell an absent key
    // from one that holds an empty value.
    for (const QString& key : keys_)
        values_.append(settings.contains(key) ? std::optional<QVariant>(settings.value(key)) : std::nullopt);
}

void SavedPreferences::restore() const
{
    Settings& settings = Settings::shared();
    for (qsizetype i = 0; i < keys_.size(); ++i) {
        // A saved value is written back, and an absent one is removed, so the store ends up as it
        // was found.
        if (values_.at(i))
            settings.setValue(keys_.at(i), *values_.at(i));
        else
            settings.remove(keys_.at(i));
    }
    settings.sync();
}

std::unique_ptr<QApplication> VellSelfTest::commandLineApplication()
{
    // When an application already exists, null is returned and the caller keeps using the existing
    // object.
    if (QCoreApplication::instance())
        return nullptr;
    // A platform that is already set in the environment is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc and argv are static because QApplication keeps references to them for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "Portmoor";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}
