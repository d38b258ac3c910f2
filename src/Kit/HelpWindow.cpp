/*
 * Keeps a single help window for the process behind a QPointer, made on the first showWindow call,
 * and gives it a new viewer on every call. If the window is destroyed, the pointer turns null and
 * the next call builds a new one.
 */
#include "Kit/Help.h"

#include "Kit/HelpViewer.h"
#include "Kit/KitHost.h"
#include "Kit/KitWindow.h"

#include <QPointer>

namespace CRVNHelp {

namespace {
QPointer<CVKitWindow>& helpWindow()
{
    static QPointer<CVKitWindow> window;
    return window;
}
} // namespace

void showWindow(const std::optional<QString>& topic)
{
    QPointer<CVKitWindow>& window = helpWindow();
    if (!window) {
        window = new CVKitWindow(windowAutosaveName);
        // Closing help does not count toward quitting the application.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
        // A saved frame is reused; otherwise the window gets 860 by 600 and is centred.
        if (!window->restoreFrame()) {
            window->resize(860, 600);
            window->centre();
        }
    }
    window->setWindowTitle(CRVNKitHost::appName() + QStringLiteral(" Help"));
    // A fresh viewer each time: an empty search at the page asked for.
    window->setContent([topic] { return new CRVNHelpViewer(topic); });
    window->bringForward();
}

QWidget* window()
{
    return helpWindow();
}

} // namespace CRVNHelp
