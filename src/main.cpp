#include "Screens/Startup.h"
#include "SelfTest/ChildModes.h"
#include "SelfTest/CommandLine.h"
#include "SelfTest/VellSelfTest.h"
#include "SelfTest/VellSnapshot.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // The full argument list, before an application object can take options
    // of its own out of it. Each command-line mode ends the process with its
    // status before anything of the normal start exists.
    const QStringList arguments = CommandLine::arguments(argc, argv);
    if (const auto status = VellSelfTest::handleChild(arguments))
        return *status;
    if (const auto status = VellSnapshot::handle(arguments))
        return *status;
    if (arguments.contains(VellSelfTest::selfTestOption))
        return VellSelfTest::run();
    QCoreApplication::setApplicationName(QStringLiteral("Portmoor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PM_VERSION));
    return PortmoorApp::run(argc, argv);
}
