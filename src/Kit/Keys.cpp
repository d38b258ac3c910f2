/*
 * Formats command-key shortcut labels for the platform: symbols on macOS, "Ctrl+" text elsewhere.
 * command("0", true, true) gives "⌘⇧ 0" on macOS and "Ctrl+Shift+0" elsewhere; `spaced` only
 * matters on macOS.
 */
#include "Kit/Keys.h"

#include "Platform/PlatformInfo.h"

namespace CVKeys {

bool commandIsCmd()
{
    return PlatformInfo::isMacOS;
}

QString command(const QString& key, bool shift, bool spaced)
{
    if (commandIsCmd())
        return QStringLiteral("\u2318") + (shift ? QStringLiteral("\u21E7") : QString()) +
               (spaced ? QStringLiteral(" ") : QString()) + key;
    return QStringLiteral("Ctrl+") + (shift ? QStringLiteral("Shift+") : QString()) + key;
}

} // namespace CVKeys
