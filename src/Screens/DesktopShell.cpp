/*
 * Locates the main window among the top-level widgets by its object name, brings it back on
 * request, and reports window closes to the delegate. setActivationPolicy shows, restores, raises
 * and activates the main window, building one through makeMainWindow when none exists.
 * showMainWindow first asks VellLifecycle which policy an opened window implies. One
 * application-wide event filter sees every close event. desktop() bundles these functions with the
 * claim and the wake source.
 */
#include "Screens/DesktopShell.h"

#include "Base/VellPrefs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSystemTrayIcon>
#include <QWidget>

namespace DesktopShell {

std::function<QWidget*()> makeMainWindow;

namespace {

bool isMain(const QWidget* w)
{
    // QString::contains is case-sensitive here, so only object names with lower-case "main" in
    // them match.
    return w->isWindow() && w->objectName().contains(QStringLiteral("main"));
}

class CloseWatcher final : public QObject {
public:
    CloseWatcher(std::function<void()> closing, QObject* parent) : QObject(parent), closing_(std::move(closing)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false passes the event on untouched; only the kept-main-window case below
        // consumes it.
        if (event->type() != QEvent::Close || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Popups and tool tips are not windows the user closes.
        if (!widget->isWindow() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
            return false;
        // ignore() cancels the close and returning true stops the event, so closing_ is not called
        // and the delegate never hears of this close.
        if (isMain(widget) && VellPrefs::keepWatching() && !trayAvailable()) {
            event->ignore();
            widget->showMinimized();
            return true;
        }
        if (closing_)
            closing_();
        return false;
    }

private:
    std::function<void()> closing_;
};

} // namespace

QWidget* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isMain(w))
            return w;
    return nullptr;
}

bool mainWindowVisible()
{
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) { return isMain(w) && w->isVisible(); });
}

void setActivationPolicy(ActivationPolicy policy)
{
    // Nothing to hide on Linux: the window has already closed and the tray item stays.
    if (policy != ActivationPolicy::regular)
        return;
    QWidget* window = mainWindow();
    // Built lazily, only when no main window is found and the start-up has installed a maker.
    if (!window && makeMainWindow)
        window = makeMainWindow();
    if (!window)
        return;
    // A plain show() would leave a minimised window minimised; showNormal restores it first.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void showMainWindow()
{
    setActivationPolicy(VellLifecycle::windowOpened());
}

QObject* watchWindowsClosing(std::function<void()> closing)
{
    // Parented to qApp, so the application owns the filter and deletes it when it goes.
    auto* watcher = new CloseWatcher(std::move(closing), qApp);
    qApp->installEventFilter(watcher);
    return watcher;
}

bool trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

VellDelegate::Desktop desktop(std::function<bool()> claimFirstCopy, WakeSource* wake)
{
    return {.claimFirstCopy = std::move(claimFirstCopy),
            .watchWindowsClosing = [](std::function<void()> closing) { watchWindowsClosing(std::move(closing)); },
            .mainWindowVisible = mainWindowVisible,
            .setActivationPolicy = setActivationPolicy,
            .wake = wake};
}

} // namespace DesktopShell
