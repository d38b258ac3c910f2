/*
 * Maps each check verdict to its stored name and to the text the user reads; fromText goes back
 * from the stored name through caseNamed over all five cases.
 */
#include "Security/CheckStatus.h"

#include "Shared/EnumText.h"

namespace CheckStatuses {

QString text(CheckStatus status)
{
    switch (status) {
    case CheckStatus::good: return QStringLiteral("good");
    case CheckStatus::warning: return QStringLiteral("warning");
    case CheckStatus::bad: return QStringLiteral("bad");
    case CheckStatus::info: return QStringLiteral("info");
    // unknown leaves the switch, so the text after it serves unknown and any value outside the
    // five cases.
    case CheckStatus::unknown: break;
    }
    return QStringLiteral("unknown");
}

std::optional<CheckStatus> fromText(const QString& value)
{
    return caseNamed(allCases, text, value);
}

QString label(CheckStatus status)
{
    switch (status) {
    case CheckStatus::good: return QStringLiteral("Looks good");
    case CheckStatus::warning: return QStringLiteral("Worth a look");
    case CheckStatus::bad: return QStringLiteral("Turned off");
    case CheckStatus::info: return QStringLiteral("For your information");
    // As in text, unknown falls through to the text after the switch.
    case CheckStatus::unknown: break;
    }
    return QStringLiteral("Couldn't read");
}

} // namespace CheckStatuses
