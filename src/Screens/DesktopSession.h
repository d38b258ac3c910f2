#pragma once

#include "App/VellDelegate.h"
#include "Platform/InstanceGuard.h"
#include "Platform/QuitSignals.h"
#include "Platform/WakeSource.h"

#include <memory>

class MenuBarItem;

// The program's life on the desktop for one run of the normal start: one
// copy per user, the delegate's launch, the tray item, and what closing
// the last window and quitting do. Made right after the application object;
// from then on SIGTERM, SIGINT and SIGHUP quit as the Quit command does.
class DesktopSession final {
public:
    DesktopSession();
    ~DesktopSession();

    // Asked before anything else starts. False when another copy runs: it
    // was asked to show its window, and this one ends without doing more.
    bool firstCopy();

    // Once the main window exists: the launch sequence, the tray item, the
    // hooks that bring the window back, and the end of the program once its
    // event loop has ended (VellLifecycle::finish).
    void launch();

    VellDelegate& delegate() { return delegate_; }
    MenuBarItem* tray() const { return tray_.get(); }

private:
    InstanceGuard guard_;
    QuitSignals quitSignals_;
    LogindWakeSource wake_;
    VellDelegate delegate_;
    std::unique_ptr<MenuBarItem> tray_;
};
