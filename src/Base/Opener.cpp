#include "Base/Opener.h"

#include <QProcess>

namespace Opener {

Hook open = openWithDesktop;

bool openWithDesktop(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
        return false;
#ifdef Q_OS_MACOS
    const QString program = QStringLiteral("/usr/bin/open");
#else
    const QString program = QStringLiteral("xdg-open");
#endif
    // An argument vector, never a shell line: the link cannot become a command.
    return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
}

bool first(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (open && open(url))
            return true;
    }
    return false;
}

} // namespace Opener
