#include "App/AppModel.h"
#include "App/VellSetup.h"
#include "SelfTest/ChildModes.h"
#include "SelfTest/CommandLine.h"
#include "SelfTest/VellSelfTest.h"
#include "SelfTest/VellSnapshot.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int startApplication(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    VellSetup::openStore();

    // There is no main window in this build yet: say so plainly, with what
    // the start-up had to tell the user, instead of running without a way to
    // show anything.
    QCoreApplication::processEvents();
    if (const auto& message = AppModel::shared().message())
        std::fprintf(stderr, "%s\n", message->toUtf8().constData());
    std::fputs("CRVN Portmoor: the main window is not available in this build yet.\n", stderr);
    return 1;
}

} // namespace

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
    return startApplication(argc, argv);
}
