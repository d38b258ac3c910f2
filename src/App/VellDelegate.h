#pragma once

#include "App/VellLifecycle.h"
#include "App/VellNotificationHandler.h"

#include <QObject>

#include <functional>

class QTimer;
class WakeSource;

// The program's life on the desktop once the store and the window exist:
// one copy at a time, notifications, alert toasts, monitoring, the two
// periodic jobs, menu-bar mode when the main window closes, the login-item
// preference brought in line with the system, and a fresh monitoring
// session after the machine wakes. Main thread only.
class VellDelegate final : public QObject {
    Q_OBJECT
public:
    static constexpr int securityIntervalMs = 600 * 1000;
    static constexpr int cleanIntervalMs = 3600 * 1000;
    // How long after a window started closing the menu-bar check looks.
    static constexpr int closeCheckDelayMs = 300;

    // What the delegate needs of the desktop; the interface installs the
    // real ones, tests install recorders.
    struct Desktop {
        // True when this is the only copy; false once the running copy was
        // asked to come forward.
        std::function<bool()> claimFirstCopy;
        // Calls the function each time a window starts closing.
        std::function<void(std::function<void()>)> watchWindowsClosing;
        // Whether a visible window whose identifier contains "main" is left.
        std::function<bool()> mainWindowVisible;
        std::function<void(ActivationPolicy)> setActivationPolicy;
        // Tells when the machine wakes; may be none.
        WakeSource* wake = nullptr;
    };

    explicit VellDelegate(Desktop desktop, QObject* parent = nullptr);
    ~VellDelegate() override;

    // The launch sequence. False when another copy runs: this one asked to
    // terminate and started nothing.
    bool launch();
    // Read at the moment the last window closed.
    bool shouldTerminateAfterLastWindowClosed() const;
    // Stops the monitor.
    void willTerminate();
    bool shouldHandleReopen() const { return true; }

    // The periodic jobs' timers; none before the launch.
    const QTimer* securityTimer() const { return securityTimer_; }
    const QTimer* cleanTimer() const { return cleanTimer_; }

private:
    void windowClosing();
    void menuBarCheck();

    Desktop desktop_;
    VellNotificationHandler notes_;
    QTimer* securityTimer_ = nullptr;
    QTimer* cleanTimer_ = nullptr;
};
