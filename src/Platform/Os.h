#pragma once

#include <QtGlobal>

// The system the program was built for, as a value: for the few choices
// outside src/Platform that differ only in what they show (such as how a
// keyboard shortcut is written). Behaviour that differs lives behind the
// Platform interfaces instead.
namespace Os {

#ifdef Q_OS_MACOS
inline constexpr bool isMac = true;
#else
inline constexpr bool isMac = false;
#endif

} // namespace Os
