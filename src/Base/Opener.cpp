/*
 * A replaceable link hook, defaulting to desktop opening of web links, which first() consults for
 * each link.
 */
#include "Base/Opener.h"

#include "Platform/Desktop.h"

namespace Opener {

Hook open = openWithDesktop;

bool openWithDesktop(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
        return false;
    return Desktop::openLink(url);
}

bool first(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        // An empty hook opens nothing.
        if (open && open(url))
            return true;
    }
    return false;
}

} // namespace Opener
