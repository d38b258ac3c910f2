/*
 * Maps the store's enumerations to the exact texts kept in the database and back, gives app
 * statuses their display titles, and formats a connection's remote end. Each fromText looks the
 * value up among its enum's allCases by the text that text() gives each case, so the two
 * directions cannot drift apart.
 */
#include "Store/StoreRecords.h"

#include "Shared/EnumText.h"

namespace AppStatuses {

QString text(AppStatus status)
{
    switch (status) {
    case AppStatus::new_: return QStringLiteral("new");
    case AppStatus::learned: return QStringLiteral("learned");
    case AppStatus::allowed: return QStringLiteral("allowed");
    // The last case breaks out instead of returning, so every path ends at the return below; a
    // value outside the listed cases also reads as "suspicious".
    case AppStatus::suspicious: break;
    }
    return QStringLiteral("suspicious");
}

QString title(AppStatus status)
{
    switch (status) {
    case AppStatus::new_: return QStringLiteral("New");
    case AppStatus::learned: return QStringLiteral("Already here");
    case AppStatus::allowed: return QStringLiteral("Allowed");
    // As in text(): the last case and any unlisted value share the return after the switch.
    case AppStatus::suspicious: break;
    }
    return QStringLiteral("Suspicious");
}

std::optional<AppStatus> fromText(const QString& value)
{
    return caseNamed(allCases, text, value);
}

} // namespace AppStatuses

namespace AlertKinds {

QString text(AlertKind kind)
{
    switch (kind) {
    case AlertKind::newApp: return QStringLiteral("newApp");
    case AlertKind::rule: return QStringLiteral("rule");
    case AlertKind::blockPending: return QStringLiteral("blockPending");
    case AlertKind::suspicious: return QStringLiteral("suspicious");
    // info breaks out to the shared return, which also answers any unlisted value.
    case AlertKind::info: break;
    }
    return QStringLiteral("info");
}

std::optional<AlertKind> fromText(const QString& value)
{
    return caseNamed(allCases, text, value);
}

} // namespace AlertKinds

namespace AlertStatuses {

QString text(AlertStatus status)
{
    switch (status) {
    case AlertStatus::open: return QStringLiteral("open");
    case AlertStatus::allowed: return QStringLiteral("allowed");
    case AlertStatus::suspicious: return QStringLiteral("suspicious");
    case AlertStatus::dismissed: break;
    }
    return QStringLiteral("dismissed");
}

std::optional<AlertStatus> fromText(const QString& value)
{
    return caseNamed(allCases, text, value);
}

} // namespace AlertStatuses

QString ConnRecord::remoteText() const
{
    QString out = host.isEmpty() ? remoteIP : host;
    if (remotePort)
        out += u':' + QString::number(*remotePort);
    return out;
}
