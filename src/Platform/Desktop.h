#pragma once

#include <QStringList>
#include <QUrl>

// The desktop's own handlers: the program that opens links and the file
// manager. Callers decide what may be opened; this only knows how.
namespace Desktop {

// Hands the link to the desktop's handler ("open" on a Mac, "xdg-open"
// elsewhere) as one argument, never through a shell. Answers whether the
// handler started.
bool openLink(const QUrl& url);

// Brings the file manager forward with the files selected: on a Mac through
// "open -R", elsewhere through the file manager's D-Bus interface, or by
// showing the first file's folder where no session bus exists.
void revealFiles(const QStringList& paths);

} // namespace Desktop
