#pragma once

#include <QString>

#include <array>
#include <optional>

// The main window's screens, in the order of the sidebar and of the Go menu
// (whose items take ⌘1 to ⌘9 in this order).
enum class Screen { dashboard, live, apps, rules, alerts, history, security, firewall, settings };

namespace Screens {
inline constexpr std::array<Screen, 9> allCases{Screen::dashboard, Screen::live,     Screen::apps,
                                                Screen::rules,     Screen::alerts,   Screen::history,
                                                Screen::security,  Screen::firewall, Screen::settings};
// The case name: "dashboard", "live", ...
QString id(Screen screen);
// The name in the sidebar, the screen header and the Go menu.
QString title(Screen screen);
// The symbol name of its icon.
QString symbol(Screen screen);
// Exactly one of the nine ids (case-sensitive, untrimmed); anything else gives none.
std::optional<Screen> fromText(const QString& text);
} // namespace Screens
