#pragma once

#include <QString>

#include <optional>

// Starting the program when the user logs in, the freedesktop.org way: a
// desktop entry in the user's autostart folder whose Exec= line names the
// program. The program's path is outside our control (any folder, any
// characters), so it is quoted by the desktop-entry rules: the desktop runs
// that line at every login.
namespace Autostart {

// "crvn-portmoor.desktop" in $XDG_CONFIG_HOME/autostart (~/.config/autostart
// when unset). Computed on every call.
QString filePath();

// One Exec= argument: "%" doubled, quoted when it holds a reserved character
// (with `"`, "`", "$" and "\" escaped inside the quotes), then written as a
// desktop-entry string (backslashes doubled, control characters escaped).
QString execArgument(const QString& argument);

// The whole entry for `program`.
QByteArray entry(const QString& program);

// Whether the entry at `path` starts `program`: it is there as a regular file
// (anything else is refused without waiting), its Exec= line is exactly ours,
// and it is not hidden or switched off. An entry the user edited reads as not
// ours; a program path that set() refuses as unreadable is never started.
bool enabled(const QString& program, const QString& path = filePath());

// Writes the entry (atomically) or removes it; a missing entry is already
// removed. Answers why it failed, as a sentence, or none. Nothing is written
// for a program path that cannot name the program (empty, or not text: a
// lone surrogate, or replacement characters where no such file exists) or
// that holds a control character other than a tab or a line end, which the
// format has no way to write.
std::optional<QString> set(bool on, const QString& program, const QString& path = filePath());

} // namespace Autostart
