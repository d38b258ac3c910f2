/*
 * Self-test group for preferences. It removes the stored values to check the defaults in this
 * process and in a freshly started child, then writes a set of non-default choices and checks that
 * a child reads them all back. A sync comes before each child is started, after this process has
 * written its values. The group ends by removing three of the keys; the other keys it changed are
 * left as written.
 */
#include "Base/VellPrefs.h"
#include "Kit/Theme.h"
#include "Kit/Zoom.h"
#include "Look/VellThemes.h"
#include "Platform/Settings.h"
#include "SelfTest/ChildModes.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"

namespace VellSelfTest {

namespace {

// The first "PREFS|" line a freshly started copy prints (empty when none),
// with its exit status.
std::pair<int, QString> relaunchedPrefs()
{
    // Only the first line starting with PREFS| counts, and any other output from the child is
    // ignored.
    const ChildResult child = runChild({childPrefsOption});
    for (const QString& line : child.output.split(u'\n'))
        if (line.startsWith(QStringLiteral("PREFS|")))
            return {child.status, line};
    return {child.status, QString()};
}

void removeKeys(const QStringList& keys)
{
    Settings& settings = Settings::shared();
    for (const QString& key : keys)
        settings.remove(key);
}

} // namespace

void settingsTests(PMTestRun& run)
{
    run.begin(QStringLiteral("Settings: sensible defaults, and every choice survives a relaunch"));
    Settings& settings = Settings::shared();
    // With these keys removed, each getter falls back to its default.
    removeKeys({VellPrefs::keepWatchingKey, VellPrefs::startAtLoginKey, VellPrefs::historyDaysKey, VellPrefs::notifyKey,
                VellPrefs::ownerAutoKey, VellPrefs::pollKey});
    settings.sync();

    run.check(VellPrefs::keepWatching() && !VellPrefs::startAtLogin() && VellPrefs::historyDays() == 90 &&
                  VellPrefs::notifyOn() && !VellPrefs::ownerAuto() && VellPrefs::pollSeconds() == 3.0,
              QStringLiteral("defaults: keep watching ON, start at login OFF, keep 90 days, notifications ON, "
                             "owner lookups OFF, look every 3 s"));
    run.check(CRVNThemes::defaultID() == VellThemes::titaniumID, QStringLiteral("default theme: Titanium Vell"));

    auto [status, line] = relaunchedPrefs();
    // The child's line is pipe-separated: keep watching, start at login, history days, poll
    // seconds, notifications, owner lookups, theme, zoom. This prefix fixes the first six fields
    // and leaves theme and zoom open.
    run.check(status == 0 && line.startsWith(QStringLiteral("PREFS|true|false|90|3|true|false|")),
              QStringLiteral("a freshly started copy of the app sees the same defaults (") + line + u')');

    // Some choices go through setters and others straight into the store by key, and both paths
    // must survive the relaunch. For example, a poll of 5.0 comes back as the field 5.
    VellPrefs::setKeepWatching(false);
    VellPrefs::setStartAtLogin(true);
    VellPrefs::setHistoryDays(365);
    settings.setValue(VellPrefs::pollKey, 5.0);
    settings.setValue(VellPrefs::notifyKey, false);
    settings.setValue(VellPrefs::ownerAutoKey, true);
    settings.setValue(CRVNThemes::key, QStringLiteral("rose-gold"));
    CVZoom::setValue(1.3);
    settings.sync();
    std::tie(status, line) = relaunchedPrefs();
    run.check(status == 0 && line == u"PREFS|false|true|365|5|false|true|rose-gold|1.3",
              QStringLiteral("after a relaunch: keep watching, start at login, 1 year, 5 s, notifications, owner "
                             "lookups, theme and zoom all kept (") +
                  line + u')');

    // 0 stands for Forever and must be kept, not treated as an unknown length.
    VellPrefs::setHistoryDays(0);
    settings.sync();
    run.check(runChild({childPrefsOption}).output.contains(QStringLiteral("PREFS|false|true|0|")),
              QStringLiteral("\u201cForever\u201d (0) is kept too"));

    // 7 is not an accepted length. Whether it goes through the setter or is written straight to
    // the store, reading it back must give 90.
    VellPrefs::setHistoryDays(7);
    const int written = VellPrefs::historyDays();
    settings.setValue(VellPrefs::historyDaysKey, 7);
    const int stored = VellPrefs::historyDays();
    run.check(written == 90 && stored == 90, QStringLiteral("an unknown history length (7 days) falls back to 90"));

    // Only these three keys are removed at the end.
    removeKeys({VellPrefs::keepWatchingKey, VellPrefs::startAtLoginKey, VellPrefs::historyDaysKey});
}

} // namespace VellSelfTest
