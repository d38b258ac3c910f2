/*
 * Main application window. Its central widget is a theme root that builds a zoom host, which in
 * turn builds MainWindow, so each layer can replace what is inside it. The palette comes from the
 * kit's current theme and is applied at startup and again when the theme setting changes.
 */
#include "Screens/PortmoorWindow.h"

#include "Base/VellInfo.h"
#include "Kit/KitHost.h"
#include "Kit/ThemeRoot.h"
#include "Kit/ZoomHost.h"
#include "Screens/AppMenus.h"
#include "Screens/MainWindow.h"

#include <QApplication>
#include <QMenuBar>

// refresh_ calls applyPalette when an observed setting changes.
PortmoorWindow::PortmoorWindow(QWidget* parent) : QMainWindow(parent), refresh_(this, [this] { applyPalette(); })
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(VellInfo::appName);
    root_ = new CRVNThemeRoot([] { return new CVZoomHost([] { return new MainWindow; }, zoomMinimum); });
    root_->setMinimumSize(minimumContent);
    setCentralWidget(root_);
    AppMenus::build(this);
    refresh_.observeSetting(CRVNThemes::key);
    applyPalette();
    // The menu bar's height is added, so the content area gets the full default height: 900 plus
    // the bar.
    resize(defaultSize.width(), defaultSize.height() + menuBar()->sizeHint().height());
}

MainWindow* PortmoorWindow::content() const
{
    // Both casts are checked; the result is null if either layer holds something of another type.
    auto* host = qobject_cast<CVZoomHost*>(root_->content());
    return host ? qobject_cast<MainWindow*>(host->content()) : nullptr;
}

void PortmoorWindow::applyPalette()
{
    // The menus and dialogs outside the theme root take the same dark look.
    const QPalette pal = cvPalette(CRVNKitHost::theme());
    QApplication::setPalette(pal);
    setPalette(pal);
}
