#pragma once

#include <QKeySequence>
#include <QList>

class QMenu;
class QWidget;

// The Help menu: "<app> Help" (Ctrl+? / ⌘?) opening the first page, then one
// item per page of the book, then "Corvane Website". Build it after
// CRVNKit::install.
namespace CRVNHelpCommands {

QMenu* makeMenu(QWidget* parent);
// The shortcuts of the "<app> Help" item: the command key with "?", and on
// desktops that use it, F1.
QList<QKeySequence> shortcuts();

} // namespace CRVNHelpCommands
