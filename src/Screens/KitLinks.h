#pragma once

#include "Kit/HelpTopic.h"

#include <QList>
#include <QString>

class QMenu;

// Where the window meets the help book and the About window.
namespace KitLinks {

// The product's help pages, read once at start-up.
QList<CRVNHelpTopic> productTopics();
// Opens the help window on the page with this id.
void showHelp(const QString& topic);
// The Help menu's items, the About item among them.
void addHelpItems(QMenu* help);

} // namespace KitLinks
