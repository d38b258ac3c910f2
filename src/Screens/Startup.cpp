#include "Screens/Startup.h"

#include "App/VellSetup.h"
#include "Base/VellInfo.h"
#include "Kit/About.h"
#include "Kit/Fonts.h"
#include "Kit/Kit.h"
#include "Kit/Theme.h"
#include "Look/VellHelp.h"
#include "Look/VellThemes.h"
#include "Screens/DesktopSession.h"
#include "Screens/PortmoorWindow.h"
#include "Screens/SystemDialogs.h"
#include "Screens/VellShape.h"

#include <QApplication>

namespace VellSetup {

QStringList aboutLines()
{
    return {QStringLiteral("Live network monitor, new-app alerts, rules and history,"),
            QStringLiteral("Mac Security Check and macOS Firewall controls."),
            QStringLiteral("Works alongside macOS security; it does not replace it.")};
}

void configure()
{
    CRVNThemes::setDefaultID(VellThemes::titaniumID);
    CRVNKit::install(VellInfo::appName, VellHelp::topics(), VellThemes::extras());
    CRVNAbout::setExtraLines(aboutLines());
    // The window's title bar, the task switcher and the About box show it.
    QApplication::setWindowIcon(VellEmblem::icon());
    // Lets the desktop match the window to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(PM_APP_ID));
}

} // namespace VellSetup

namespace PortmoorApp {

int run(int& argc, char** argv)
{
    QApplication app(argc, argv);
    // A second copy asks the running one to show its window and ends here,
    // before it opens the store or shows anything.
    DesktopSession session;
    if (!session.firstCopy())
        return 0;
    QApplication::setStyle(QStringLiteral("Fusion"));
    CVFonts::ensureLoaded();
    VellSetup::configure();
    // The file panels and questions of every screen and menu are the desktop's own.
    SystemDialogs::install();
    VellSetup::openStore();
    PortmoorWindow window;
    window.show();
    session.launch();
    return app.exec();
}

} // namespace PortmoorApp
