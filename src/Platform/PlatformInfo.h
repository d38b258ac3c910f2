#pragma once

#include <QtGlobal>

// Facts about the system the program was built for.
namespace PlatformInfo {

// Whether this is macOS, whose security tools, preference files and
// applications the Security Check and the firewall controls read.
#ifdef Q_OS_MACOS
inline constexpr bool isMacOS = true;
#else
inline constexpr bool isMacOS = false;
#endif

} // namespace PlatformInfo
