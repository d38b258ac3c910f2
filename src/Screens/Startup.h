#pragma once

#include <QStringList>

namespace VellSetup {

// The About box's product lines.
QStringList aboutLines();

// Sets the kit up for this product, once at start-up before any window
// exists (the self-test and the picture mode call it too): the product's
// theme as the default, the application name, the help pages (read here,
// once) and the extra theme, then the About box's lines and the
// application's icon.
void configure();

} // namespace VellSetup

// The normal start of the program, after the command-line dispatch found no
// mode to run.
namespace PortmoorApp {

// In order: the application object, the single-copy check (a second copy
// ends there with status 0), the kit set-up, the store (or the day's
// recovery database), the main window, then the delegate's launch and the
// tray item. Returns the exit status when the application ends.
int run(int& argc, char** argv);

} // namespace PortmoorApp
