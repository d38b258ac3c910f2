#pragma once

#include <QString>

// Keyboard shortcuts as the platform writes them in help texts: "⌘N" on
// macOS, "Ctrl+N" elsewhere.
namespace CVKeys {

// Whether the platform's command key is the ⌘ key.
bool commandIsCmd();
// The command key with `key`, and with Shift when asked: "⌘N", "⌘⇧E" on
// macOS; "Ctrl+N", "Ctrl+Shift+E" elsewhere. `spaced` puts a space between
// the ⌘ sign and the key ("⌘ +"), as menus list them; elsewhere it changes
// nothing.
QString command(const QString& key, bool shift = false, bool spaced = false);

} // namespace CVKeys
