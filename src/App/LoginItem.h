#pragma once

#include <QString>

#include <functional>
#include <optional>

// Starting the program at login: the system's login-item service (the
// desktop's autostart entry on Linux) holds the truth; "pm.startAtLogin"
// mirrors it.
namespace LoginItem {

// Adds (true) or removes (false) the program; throws VellError when the
// system refuses. Replaceable; the default refuses while testing and
// otherwise asks the system.
extern std::function<void(bool on)> backend;
// Whether the system starts the program at login. Replaceable; the default
// asks the system.
extern std::function<bool()> status;

void systemBackend(bool on);
bool systemStatus();

// False while testing, whatever the system holds; otherwise the status hook.
bool isEnabledInMacOS();

// Asks the backend; stores "pm.startAtLogin" only when it succeeded. Answers
// the text for the user when it failed, else none.
std::optional<QString> set(bool on);

} // namespace LoginItem
