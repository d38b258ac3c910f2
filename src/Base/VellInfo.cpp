#include "Base/VellInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace VellInfo {

QString dataFolder()
{
    // The per-user application data folder: ~/.local/share on Linux,
    // ~/Library/Application Support on macOS.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(appName);
}

QString databasePath()
{
    const QString env = qEnvironmentVariable("PM_DB_PATH");
    if (!env.isEmpty())
        return QFileInfo(env).absoluteFilePath();
    return QDir(dataFolder()).filePath(QStringLiteral("Portmoor.sqlite"));
}

} // namespace VellInfo
