#pragma once

#include <QStringList>

// Shows files in the desktop's file manager. Files are only shown, never
// opened or run.
namespace Reveal {

// Brings the file manager forward with the files selected: on a Mac through
// "open -R", elsewhere through the file manager's D-Bus interface, or by
// showing the first file's folder where no session bus exists. Does nothing
// while testing or for an empty list.
void inFileManager(const QStringList& paths);

} // namespace Reveal
