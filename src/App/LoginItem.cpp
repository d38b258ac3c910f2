/*
 * Puts the system's login-item setting behind two replaceable hooks, backend and status, which
 * start as systemBackend and systemStatus. set calls the backend and records the preference only
 * when it returns without throwing; a VellError becomes text for the user. isEnabledInMacOS reads
 * the status hook, except while testing.
 */
#include "App/LoginItem.h"

#include "Base/VellPrefs.h"
#include "Base/VellRuntime.h"
#include "Platform/Autostart.h"
#include "Shared/VellError.h"

#include <QCoreApplication>

namespace LoginItem {

std::function<void(bool)> backend = systemBackend;
std::function<bool()> status = systemStatus;

void systemBackend(bool on)
{
    if (VellRuntime::isTesting())
        throw VellError::refused(QStringLiteral("Login items are never changed while testing."));
    if (const auto error = Autostart::set(on, QCoreApplication::applicationFilePath()))
        throw VellError::refused(*error);
}

bool systemStatus()
{
    return Autostart::enabled(QCoreApplication::applicationFilePath());
}

bool isEnabledInMacOS()
{
    return !VellRuntime::isTesting() && status && status();
}

std::optional<QString> set(bool on)
{
    try {
        // Only VellError is caught: any other exception reaches the caller, and the preference
        // stays as it was.
        backend(on);
    } catch (const VellError& e) {
        QString text = QStringLiteral("macOS didn't ") + (on ? QStringLiteral("add") : QStringLiteral("remove")) +
                       QStringLiteral(" the login item: ") + e.errorDescription();
        // Only a failed add gets the hint about adding the item by hand.
        if (on)
            text += QString::fromUtf8(
                " You can also add CRVN Portmoor in System Settings \u2192 General \u2192 Login Items.");
        return text;
    }
    VellPrefs::setStartAtLogin(on);
    return std::nullopt;
}

} // namespace LoginItem
