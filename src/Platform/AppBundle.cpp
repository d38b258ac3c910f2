#include "Platform/AppBundle.h"

#include "Platform/PropertyList.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {
// An info dictionary is a few kilobytes; anything far larger is not one.
constexpr qint64 maxInfoBytes = 1024 * 1024;

QString infoPath(const QString& bundle)
{
    return bundle + QStringLiteral("/Contents/Info.plist");
}

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + qint64(time.tv_nsec);
}
} // namespace

std::optional<AppBundle> AppBundle::open(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return std::nullopt;
    AppBundle bundle;
    if (const auto plist = PropertyList::readFile(infoPath(path), maxInfoBytes);
        plist && plist->typeId() == QMetaType::QVariantMap)
        bundle.info = plist->toMap();
    return bundle;
}

AppBundle::InfoStamp AppBundle::infoStamp(const QString& path)
{
    // Followed like the reader follows it, so a link that now points
    // elsewhere stamps the other file. The status change time catches a
    // rewrite that kept the size and set the old modification time back.
    struct stat info {};
    if (stat(QFile::encodeName(infoPath(path)).constData(), &info) != 0)
        return {};
#ifdef Q_OS_MACOS
    const timespec& modified = info.st_mtimespec;
    const timespec& changed = info.st_ctimespec;
#else
    const timespec& modified = info.st_mtim;
    const timespec& changed = info.st_ctim;
#endif
    return {true,
            quint64(info.st_dev),
            quint64(info.st_ino),
            qint64(info.st_size),
            nanoseconds(modified),
            nanoseconds(changed)};
}

std::optional<QString> AppBundle::identifier() const
{
    return text(QStringLiteral("CFBundleIdentifier"));
}

std::optional<QString> AppBundle::text(const QString& key) const
{
    const auto it = info.constFind(key);
    if (it == info.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}
