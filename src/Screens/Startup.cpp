#include "Screens/Startup.h"

#include "App/AppModel.h"
#include "App/VellSetup.h"
#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Kit/Fonts.h"
#include "Kit/About.h"
#include "Kit/Kit.h"
#include "Kit/Theme.h"
#include "Look/VellHelp.h"
#include "Look/VellThemes.h"
#include "Monitor/NetMonitor.h"
#include "Screens/PortmoorWindow.h"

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
}

} // namespace VellSetup

namespace PortmoorApp {

void launched()
{
    NetMonitor& monitor = NetMonitor::shared();
    monitor.engine().onAlert = [](const VellAlert& alert) {
        if (alert.kind == AlertKind::newApp || alert.kind == AlertKind::suspicious
            || alert.kind == AlertKind::blockPending)
            AppModel::shared().setToast(alert);
    };
    if (VellPrefs::monitorOn())
        monitor.start();
}

int run(int& argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    CVFonts::ensureLoaded();
    VellSetup::configure();
    VellSetup::openStore();
    PortmoorWindow window;
    window.show();
    launched();
    return app.exec();
}

} // namespace PortmoorApp
