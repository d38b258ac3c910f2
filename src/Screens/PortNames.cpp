/*
 * Gives plain-language names for common port numbers from a fixed table keyed by number alone. The
 * table is built once on first use and shared by every call. name returns nothing when the port is
 * absent or not in the table.
 */
#include "Screens/PortNames.h"

#include <QHash>

namespace PortNames {

namespace {

const QHash<qint64, QString>& known()
{
    // This is a function-local static, so the table is built on the first call to known(), once,
    // even with several threads, and lives until exit.
    static const QHash<qint64, QString> table{
        {20, QStringLiteral("FTP data")},
        {21, QStringLiteral("FTP")},
        {22, QStringLiteral("SSH (secure remote login)")},
        {25, QStringLiteral("Email sending (SMTP)")},
        {53, QStringLiteral("DNS (name lookups)")},
        {67, QStringLiteral("DHCP")},
        {80, QStringLiteral("Web (HTTP, not encrypted)")},
        {110, QStringLiteral("Email (POP3)")},
        {123, QStringLiteral("Time sync (NTP)")},
        {137, QStringLiteral("Windows names")},
        {143, QStringLiteral("Email (IMAP)")},
        {443, QStringLiteral("Secure web (HTTPS)")},
        {445, QStringLiteral("File sharing (SMB)")},
        {465, QStringLiteral("Secure email sending")},
        {548, QStringLiteral("File sharing (AFP)")},
        {587, QStringLiteral("Email sending")},
        {993, QStringLiteral("Secure email (IMAPS)")},
        {995, QStringLiteral("Secure email (POP3S)")},
        {1900, QStringLiteral("Device discovery (SSDP)")},
        {3389, QStringLiteral("Remote Desktop")},
        {3478, QStringLiteral("Calls / video (STUN)")},
        {5223, QStringLiteral("Apple Push Notifications")},
        {5353, QStringLiteral("Bonjour (mDNS)")},
        {5900, QStringLiteral("Screen Sharing (VNC)")},
        {8080, QStringLiteral("Web (alternate)")},
        {8443, QStringLiteral("Secure web (alternate)")},
    };
    return table;
}

} // namespace

// For example, name(443) gives "Secure web (HTTPS)", while name(444) and name(nullopt) give none.
// Negative or very large values simply find no entry.
std::optional<QString> name(std::optional<qint64> port)
{
    if (!port)
        return std::nullopt;
    // The lookup is done once, and the iterator is compared with the end instead of using value(),
    // which would return an empty string for a missing port.
    const auto it = known().constFind(*port);
    if (it == known().constEnd())
        return std::nullopt;
    return *it;
}

} // namespace PortNames
