#include "Platform/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>

namespace Desktop {

bool openLink(const QUrl& url)
{
#ifdef Q_OS_MACOS
    const QString program = QStringLiteral("/usr/bin/open");
#else
    const QString program = QStringLiteral("xdg-open");
#endif
    // An argument vector, never a shell line: the link cannot become a command.
    return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
}

void revealFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
        // Argument vectors only: a file name never becomes part of a command line.
#ifdef Q_OS_MACOS
    QProcess::startDetached(QStringLiteral("/usr/bin/open"), QStringList{QStringLiteral("-R")} + paths);
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(paths.first()).absolutePath()});
        return;
    }
    QStringList uris;
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    // Fire and forget: a missing file manager costs nothing but the window.
    bus.send(call);
#endif
}

} // namespace Desktop
