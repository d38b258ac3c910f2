#pragma once

#include <QStringList>

namespace VellSetup {

// The About box's product lines.
QStringList aboutLines();

// Sets the kit up for this product, once at start-up before any window
// exists (the self-test and the picture mode call it too): the product's
// theme as the default, the application name, the help pages (read here,
// once) and the extra theme, then the About box's lines.
void configure();

} // namespace VellSetup

// The normal start of the program, after the command-line dispatch found no
// mode to run.
namespace PortmoorApp {

// In order: the application object, the kit set-up, the store (or the day's
// recovery database), the main window, then the launch steps. Returns the
// exit status when the application ends.
int run(int& argc, char** argv);

// What runs once the window is up: alerts that ask for attention appear as
// the window's toast, and monitoring starts when the preference says so.
void launched();

} // namespace PortmoorApp
