#pragma once

#include "App/Screen.h"
#include "Kit/Refresh.h"
#include "Store/Rule.h"
#include "Store/StoreRecords.h"

#include "Kit/ZoomHost.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

#include "Screens/AlertToast.h"
class AppModel;
class MessageBanner;
class NetMonitor;
#include <QDialog>
class ScreenHeader;
class Sidebar;
class VellStore;

// The area below the header: the current screen, and the alert toast floating
// in its top-right corner. Each screen is built the first time it is shown
// and kept: leaving it hides it and holds its refreshes; coming back puts its
// view state (search, filters, scrolling) back to what a new screen starts
// with and refreshes it once, before it paints.
class ScreenArea : public QWidget {
    Q_OBJECT
public:
    explicit ScreenArea(AppModel& model, QWidget* parent = nullptr);

    Screen screen() const { return screen_; }
    QWidget* screenWidget() const { return widget_; }
    // The screen's widget if it was built, shown or not.
    QWidget* keptWidget(Screen screen) const;
    AlertToast* toast() const { return toast_; }

    void showScreen(Screen screen);
    void showToast(const std::optional<VellAlert>& alert);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeToast();

    AppModel& model_;
    Screen screen_ = Screen::dashboard;
    QPointer<QWidget> widget_;
    std::map<Screen, QPointer<QWidget>> kept_;
    // The store the kept screens were built on; another one drops them.
    const void* store_ = nullptr;
    QPointer<AlertToast> toast_;
};

// The main window's content: the sidebar on the left; on the right the screen
// header, the current screen with the alert toast over it, and the message
// banner below. It opens the rule editor as a window-modal sheet while the
// model edits a rule. Everything it shows is chosen by the application model;
// it keeps no state of its own. Without a store it still opens: the sidebar
// and the screens that need stored data stay empty and the banner says why.
class MainWindow : public QWidget, public CVKeepsViewState {
    Q_OBJECT
public:
    MainWindow();
    MainWindow(AppModel& model, NetMonitor& monitor, VellStore* store);
    ~MainWindow() override;

    Sidebar* sidebar() const { return sidebar_; }
    ScreenHeader* header() const { return header_; }
    ScreenArea* area() const { return area_; }
    MessageBanner* banner() const { return banner_; }
    // The open rule-editor sheet, if any.
    QDialog* sheet() const { return sheet_; }

    // The shown screen's view state, carried across a zoom change.
    QVariant viewState() const override;
    void restoreViewState(const QVariant& state, double scale) override;
    // The shown screen, keyed by which screen it is.
    FocusScope focusScope() const override;

private:
    void refresh();
    void showSheet(const std::optional<Rule>& rule);

    AppModel& model_;
    Sidebar* sidebar_;
    ScreenHeader* header_;
    ScreenArea* area_;
    MessageBanner* banner_;
    QPointer<QDialog> sheet_;
    qint64 sheetRule_ = 0;
    RefreshScheduler refresh_;
};
