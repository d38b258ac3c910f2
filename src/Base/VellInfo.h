#pragma once

#include <QString>

// Fixed product facts.
namespace VellInfo {

inline const QString appName = QStringLiteral("CRVN Portmoor");
inline const QString honestyLine = QString::fromUtf8(
    "CRVN Portmoor watches and explains your Mac's network activity and helps you use the security "
    "built into macOS. It works alongside macOS security; it does not replace it, and no app can "
    "promise total protection.");
// The maker's web address, written in reports and linked from the kit.
inline const QString makerAddress = QStringLiteral("https://corvane.example");
inline const QString blockingPending = QString::fromUtf8(
    "Blocking needs the Portmoor system extension \u2014 coming in an update");

// The per-user data folder "CRVN Portmoor" (not created here). Computed on
// every call.
QString dataFolder();
// PM_DB_PATH when set and not empty (taken unchanged), otherwise
// "Portmoor.sqlite" in the data folder. Computed on every call.
QString databasePath();
// True when PM_DB_PATH holds bytes that are no valid text in the system's
// encoding: databasePath() then names another file than the variable did,
// and the file must not be opened by that name.
bool databasePathIsLossy();

} // namespace VellInfo
