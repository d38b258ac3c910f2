#pragma once

#include "Kit/HelpTopic.h"

#include <QList>
#include <QString>

// The help book's pages, in three groups of the book's order. Internal to
// VellHelp: bodies are written with a few placeholders that fill() turns into
// this system's own texts:
//   {honesty}   VellInfo::honestyLine
//   {pending}   VellInfo::blockingPending
//   {data}      where the data folder is, as the user would write it
//   {key:N}     the command key with N ("⌘N" on macOS, "Ctrl+N" elsewhere)
//   {shift:E}   the command key with Shift and E
//   {helpkeys}  the Help item's shortcuts
namespace VellHelpPages {

QString fill(const QString& body);
CRVNHelpTopic page(const QString& id, const QString& title, const char* body, const QStringList& keywords);

// "start" to "can-cannot".
QList<CRVNHelpTopic> guide();
// "screen-vell" to "screen-firewall", with "rules-how" after "screen-rules".
QList<CRVNHelpTopic> screens();
// "menu-bar" to "shortcuts", with "screen-settings" after "menu-bar".
QList<CRVNHelpTopic> reference();
CRVNHelpTopic developerNotes();

} // namespace VellHelpPages
