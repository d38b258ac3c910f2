#include "Look/AppIcon.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>

namespace AppResolver {

std::optional<QIcon> icon(const AppIdentity& app)
{
    if (app.path.isEmpty())
        return std::nullopt;
    const QFileInfo file(app.path);
    // Icons come from the desktop's theme, which only a graphical application has.
    if (!file.exists() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    const QIcon found = QAbstractFileIconProvider().icon(file);
    if (found.isNull())
        return std::nullopt;
    return found;
}

} // namespace AppResolver
