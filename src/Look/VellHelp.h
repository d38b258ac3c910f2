#pragma once

#include "Kit/HelpTopic.h"

#include <QList>
#include <QString>

// The product's help book, handed to the kit at start-up.
namespace VellHelp {

// The 22 pages, in book order; built once.
const QList<CRVNHelpTopic>& userTopics();
// The hidden page "developer-notes"; built once.
const CRVNHelpTopic& developerNotes();
// userTopics(), followed by developerNotes() when the preference
// "pm.showDeveloperNotes" is on (read on every call).
QList<CRVNHelpTopic> topics();

// The page each screen's Help button opens, by the screen's id
// (Screens::id): "screen-vell" for "dashboard", "screen-" and the id for the
// others.
QString screenTopic(const QString& screenID);

// Platform facts the pages state, from one place: a shortcut of the command
// key ("⌘N" on macOS, "Ctrl+N" elsewhere) and the data folder as the user
// would write it ("~/Library/Application Support/CRVN Portmoor/" on macOS).
QString key(const QString& key, bool shift = false);
QString dataFolderText();

// The maker's developer team identifier, which the developer page names.
inline const QString developerTeamID = QStringLiteral("7QX4CRVN21");

} // namespace VellHelp
