#include "Capture/AppResolver.h"

#include "Platform/AppBundle.h"
#include "Platform/ProcessPath.h"

#include <QFileInfo>
#include <QHash>

#include <array>
#include <mutex>

namespace AppResolver {

namespace {

constexpr qsizetype cacheLimit = 5000;

// A program's app, and for a program inside a bundle the stamp of the
// bundle's info dictionary as it was last looked at.
struct Program {
    AppIdentity app;
    std::optional<AppBundle::InfoStamp> info;
};

struct Cache {
    std::mutex lock;
    QHash<QString, AppIdentity> entries; // by process key
    QHash<QString, Program> programs;    // by program path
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
    const auto bundle = AppBundle::open(*appPath);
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
    const AppIdentity app = identify(executablePath(pid), name);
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
    // A bundle updated in place names its app anew: its info dictionary is
    // looked at (one stat) on every call and read again once it changed.
    const auto appPath = outermostApp(program);
    const auto stamp = appPath ? std::optional(AppBundle::infoStamp(*appPath)) : std::nullopt;
    Cache& c = cache();
    {
        std::lock_guard guard(c.lock);
        if (const auto it = c.programs.constFind(program); it != c.programs.constEnd() && it->info == stamp)
            return it->app;
    }
    const Resolved resolved = resolve(std::optional<QString>(program), name);
    std::lock_guard guard(c.lock);
    // An info dictionary that is gone, unreadable or half written (an update
    // on its way, a bundle deleted while its program runs) tells nothing new:
    // the app named from what was read before stays, so that a passing
    // failure never makes the program another app.
    if (const auto it = c.programs.find(program); it != c.programs.end() && !resolved.infoRead) {
        it->info = stamp;
        return it->app;
    }
    c.programs.insert(program, {resolved.app, stamp});
    if (c.programs.size() > cacheLimit)
        c.programs = {};
    return resolved.app;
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
