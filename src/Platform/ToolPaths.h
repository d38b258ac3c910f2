#pragma once

#include <QtGlobal>

// Where this platform keeps the system tools the command runner may start.
// A tool that does not exist here keeps its usual path: starting it fails and
// its caller takes its documented failure path.
namespace ToolPaths {

inline constexpr const char* nettop = "/usr/bin/nettop";
#ifdef Q_OS_MACOS
inline constexpr const char* lsof = "/usr/sbin/lsof";
#else
inline constexpr const char* lsof = "/usr/bin/lsof";
#endif
inline constexpr const char* socketfilterfw = "/usr/libexec/ApplicationFirewall/socketfilterfw";
inline constexpr const char* fdesetup = "/usr/bin/fdesetup";
inline constexpr const char* spctl = "/usr/sbin/spctl";
inline constexpr const char* csrutil = "/usr/bin/csrutil";
inline constexpr const char* launchctl = "/bin/launchctl";
inline constexpr const char* cupsctl = "/usr/sbin/cupsctl";
inline constexpr const char* curl = "/usr/bin/curl";
inline constexpr const char* osascript = "/usr/bin/osascript";

} // namespace ToolPaths
