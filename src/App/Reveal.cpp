/*
 * Hands a non-empty list of paths to Desktop::revealFiles and does nothing while testing.
 */
#include "App/Reveal.h"

#include "Base/VellRuntime.h"
#include "Platform/Desktop.h"

namespace Reveal {

void inFileManager(const QStringList& paths)
{
    if (VellRuntime::isTesting() || paths.isEmpty())
        return;
    Desktop::revealFiles(paths);
}

} // namespace Reveal
