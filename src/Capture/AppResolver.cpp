#include "Capture/AppResolver.h"

#include "Platform/ProcessPath.h"
#include "Shared/WallClock.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>
#include <mutex>

namespace AppResolver {

BundleReader readBundle = AppBundle::open;

namespace {

constexpr qsizetype cacheLimit = 5000;

// A bundle's app as its info dictionary last named it, and when that file
// may be read again.
struct Bundle {
    AppIdentity app;
    AppBundle::InfoStamp stamp;   // the file as it stood when last read
    std::optional<double> readAt; // none while there was no file to read
    double wait = rereadWait;
    bool held = false; // the file changed before the wait was over
};

struct Cache {
    std::mutex lock;
    QHash<QString, AppIdentity> entries; // by process key
    QHash<QString, Bundle> bundles;      // by bundle path
};

Cache& cache()
{
    static Cache* instance = new Cache; // never destroyed: the look thread may still use it at exit
    return *instance;
}

// The last component of a path, trailing slashes ignored.
QString lastComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 || path.size() == 1 ? path : path.mid(slash + 1);
}

// An identifier that is empty or "*" would give the app the key that rules
// use for "any app"; such a bundle counts as having none.
std::optional<QString> usableIdentifier(const std::optional<QString>& id)
{
    if (!id || id->isEmpty() || *id == u"*")
        return std::nullopt;
    return id;
}

struct Resolved {
    AppIdentity app;
    bool infoRead = false; // a bundle's info dictionary was read, with something in it
};

Resolved resolve(const std::optional<QString>& path, const QString& fallbackName)
{
    if (!path || path->isEmpty())
        return {{QStringLiteral("proc:") + fallbackName, fallbackName, QString(), std::nullopt, false}};
    const bool builtIn = isBuiltIn(*path);
    const auto appPath = outermostApp(*path);
    if (!appPath)
        return {{*path, lastComponent(*path), *path, std::nullopt, builtIn}};

    std::optional<QString> bundleID;
    QString name = lastComponent(*appPath).chopped(4); // without ".app"
    const auto bundle = readBundle(*appPath);
    const bool infoRead = bundle && !bundle->info.isEmpty();
    if (bundle) {
        bundleID = usableIdentifier(bundle->identifier());
        if (auto display = bundle->text(QStringLiteral("CFBundleDisplayName")))
            name = *display;
        else if (auto bundleName = bundle->text(QStringLiteral("CFBundleName")))
            name = *bundleName;
    }
    return {{bundleID.value_or(*appPath), name, *appPath, bundleID, builtIn}, infoRead};
}

// Whether a bundle's info dictionary, found as `stamp` at `now`, is read
// again; when it is, the read is taken in hand at once, so that other calls
// keep the known app until it is done.
bool readAgain(Bundle& bundle, const AppBundle::InfoStamp& stamp, double now)
{
    // A file that is as it was read, or gone, has nothing new to tell.
    if (stamp == bundle.stamp || !stamp.present)
        return false;
    // A clock set back (by hand, or by network time after it ran ahead)
    // counts as the wait over: otherwise the bundle would not be read again
    // until the clock caught up with its last read.
    if (bundle.readAt && now >= *bundle.readAt && now < *bundle.readAt + bundle.wait) {
        bundle.held = true;
        return false;
    }
    bundle.wait = bundle.held ? std::min(2 * bundle.wait, longestRereadWait) : rereadWait;
    bundle.held = false;
    bundle.stamp = stamp;
    bundle.readAt = now;
    return true;
}

// The app of an executable at `path`; for one inside a bundle, kept per
// bundle as identify() tells.
AppIdentity programApp(const QString& path, const QString& name)
{
    const auto appPath = outermostApp(path);
    if (!appPath)
        return resolve(path, name).app;
    const auto ownApp = [builtIn = isBuiltIn(path)](AppIdentity app) {
        app.builtIn = builtIn;
        return app;
    };
    // Stamped before the read, so a change made while it reads is read later.
    const AppBundle::InfoStamp stamp = AppBundle::infoStamp(*appPath);
    const double now = WallClock::now();
    Cache& c = cache();
    {
        std::lock_guard guard(c.lock);
        if (const auto it = c.bundles.find(*appPath); it != c.bundles.end() && !readAgain(*it, stamp, now))
            return ownApp(it->app);
    }
    // Read unlocked: a first sight may be read by two threads at once; both
    // get the same app.
    const Resolved resolved = resolve(path, name);
    std::lock_guard guard(c.lock);
    const auto it = c.bundles.find(*appPath);
    if (it == c.bundles.end()) {
        c.bundles.insert(*appPath, {resolved.app, stamp, stamp.present ? std::optional(now) : std::nullopt});
        if (c.bundles.size() > cacheLimit)
            c.bundles = {};
        return resolved.app;
    }
    // An info dictionary that is gone, unreadable or half written (an update
    // on its way, a bundle deleted while its program runs) tells nothing new:
    // the app named from what was read before stays, so that a passing
    // failure never makes the program another app.
    if (resolved.infoRead)
        it->app = resolved.app;
    return ownApp(it->app);
}

} // namespace

AppIdentity identify(qint32 pid, const QString& name)
{
    const QString key = QString::number(pid) + u'|' + name;
    Cache& c = cache();
    {
        std::lock_guard guard(c.lock);
        if (const auto it = c.entries.constFind(key); it != c.entries.constEnd())
            return *it;
    }
    // Resolved unlocked: two threads may resolve the same key at once; both
    // get the same identity and the later store wins.
    const auto path = executablePath(pid);
    const AppIdentity app = path && !path->isEmpty() ? programApp(*path, name) : resolve(path, name).app;
    std::lock_guard guard(c.lock);
    c.entries.insert(key, app);
    if (c.entries.size() > cacheLimit)
        c.entries = {};
    return app;
}

AppIdentity identify(qint32 pid, const QString& name, const QString& program)
{
    if (program.isEmpty())
        return identify(pid, name);
    return programApp(program, name);
}

AppIdentity identify(const std::optional<QString>& path, const QString& fallbackName)
{
    return resolve(path, fallbackName).app;
}

std::optional<QString> executablePath(qint32 pid)
{
    return ProcessPath::executable(pid);
}

bool isBuiltIn(const QString& path)
{
    static const std::array<QString, 6> prefixes{QStringLiteral("/System/"),
                                                 QStringLiteral("/usr/"),
                                                 QStringLiteral("/sbin/"),
                                                 QStringLiteral("/bin/"),
                                                 QStringLiteral("/Library/Apple/"),
                                                 QStringLiteral("/System/Volumes/Preboot/Cryptexes/")};
    if (path.startsWith(u"/usr/local/"))
        return false;
    for (const QString& prefix : prefixes)
        if (path.startsWith(prefix))
            return true;
    return false;
}

std::optional<QString> outermostApp(const QString& path)
{
    if (const qsizetype at = path.indexOf(u".app/"); at >= 0)
        return path.left(at + 4);
    if (path.endsWith(u".app"))
        return path;
    return std::nullopt;
}

} // namespace AppResolver
