#include "Platform/AppBundle.h"

#include "Platform/PropertyList.h"

#include <QFileInfo>

namespace {
// An info dictionary is a few kilobytes; anything far larger is not one.
constexpr qint64 maxInfoBytes = 1024 * 1024;
} // namespace

std::optional<AppBundle> AppBundle::open(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return std::nullopt;
    AppBundle bundle;
    if (const auto plist = PropertyList::readFile(path + QStringLiteral("/Contents/Info.plist"), maxInfoBytes);
        plist && plist->typeId() == QMetaType::QVariantMap)
        bundle.info = plist->toMap();
    return bundle;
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
