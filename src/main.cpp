#include "Screens/Startup.h"
#include "SelfTest/ChildModes.h"
#include "SelfTest/CommandLine.h"
#include "SelfTest/VellSelfTest.h"
#include "SelfTest/VellSnapshot.h"

#include <QCoreApplication>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // By default each thread that allocates (looks, names, store reads, Qt's
    // own) soon gets a heap of its own, and what is freed in one is never
    // reused by another: for a program left open for days, two heaps keep
    // about 6 MB less resident under heavy traffic.
    mallopt(M_ARENA_MAX, 2);
    // By default, freeing one large block (a screen's answer of thousands of
    // rows) raises the size from which blocks are mapped apart, and later
    // ones then stay in the heap after they are freed. A fixed size gives
    // them back when the screen lets go of them.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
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
