/*
 * Returns no help topics and ignores showHelp; the Help menu gets only an About item with Qt's
 * about role.
 */
#include "Screens/KitLinks.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

namespace KitLinks {

QList<CRVNHelpTopic> productTopics()
{
    return {};
}

void showHelp(const QString&) {}

void addHelpItems(QMenu* help)
{
    QAction* about = help->addAction(QObject::tr("About CRVN Portmoor"));
    about->setMenuRole(QAction::AboutRole);
}

} // namespace KitLinks
