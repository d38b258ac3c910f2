/*
 * Builds the Help menu from the page list as it is when the menu is made, plus the shortcut list
 * for its first item. Each page item calls CRVNHelp::show with that page's id, so pages set after
 * the menu is built do not appear in it.
 */
#include "Kit/HelpCommands.h"

#include "Kit/Controls.h"
#include "Kit/Help.h"
#include "Kit/Keys.h"
#include "Kit/KitHost.h"

#include <QMenu>

namespace CRVNHelpCommands {

namespace {
} // namespace

QList<QKeySequence> shortcuts()
{
    // Qt's Ctrl is the ⌘ key on macOS. F1 is the help key of the other desktops.
    QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_Question)};
    // F1 is added only when the command key is not ⌘.
    if (!CVKeys::commandIsCmd())
        keys.append(QKeySequence(Qt::Key_F1));
    return keys;
}

QMenu* makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(QObject::tr("Help"), parent);
    QAction* help = menu->addAction(cvMenuText(CRVNKitHost::appName() + QStringLiteral(" Help")));
    help->setShortcuts(shortcuts());
    // An application-wide shortcut fires from any window, including the help window itself.
    help->setShortcutContext(Qt::ApplicationShortcut);
    // With the menu as context object, the connection ends when the menu is destroyed.
    QObject::connect(help, &QAction::triggered, menu, [] { CRVNHelp::show(); });
    menu->addSeparator();
    for (const CRVNHelpTopic& page : CRVNHelp::allTopics()) {
        QAction* item = menu->addAction(cvMenuText(page.title));
        // Each lambda holds its own copy of the page id.
        QObject::connect(item, &QAction::triggered, menu, [id = page.id] { CRVNHelp::show(id); });
    }
    menu->addSeparator();
    QAction* website = menu->addAction(QObject::tr("Corvane Website"));
    QObject::connect(website, &QAction::triggered, menu, &CRVNKitHost::openCreditURL);
    return menu;
}

} // namespace CRVNHelpCommands
