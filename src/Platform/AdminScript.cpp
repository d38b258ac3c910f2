/*
 * Runs an AppleScript through osascript on a Mac and waits for it, returning its exit status and
 * both output streams; on other platforms nothing runs and the caller gets none.
 */
#include "Platform/AdminScript.h"

#include "Platform/ToolPaths.h"

#include <QProcess>

namespace AdminScript {

bool available()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

std::optional<Outcome> run(const QString& script)
{
    if (!available())
        return std::nullopt;
    QProcess osascript;
    // The script goes as a single -e argument, passed straight to the process with no shell in
    // between.
    osascript.start(QString::fromLatin1(ToolPaths::osascript), {QStringLiteral("-e"), script});
    if (!osascript.waitForStarted())
        return std::nullopt;
    osascript.waitForFinished(-1);
    const int status = osascript.exitStatus() == QProcess::NormalExit ? osascript.exitCode() : -1;
    return Outcome{status, osascript.readAllStandardOutput(), osascript.readAllStandardError()};
}

} // namespace AdminScript
