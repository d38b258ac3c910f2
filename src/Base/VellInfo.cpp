/*
 * Derives the data folder and database path from the standard data location and PM_DB_PATH on each
 * call, and detects lossy PM_DB_PATH bytes.
 */
#include "Base/VellInfo.h"

#include <QDir>
#include <QFile>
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
    const QString env = QFile::decodeName(qgetenv("PM_DB_PATH"));
    if (!env.isEmpty())
        return QFileInfo(env).absoluteFilePath();
    return QDir(dataFolder()).filePath(QStringLiteral("Portmoor.sqlite"));
}

bool databasePathIsLossy()
{
    const QByteArray bytes = qgetenv("PM_DB_PATH");
    // A decode-encode round trip that changes the bytes means the decoded path names another file.
    return QFile::encodeName(QFile::decodeName(bytes)) != bytes;
}

} // namespace VellInfo
