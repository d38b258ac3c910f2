#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// The redraw model of every screen: a view refreshes from the published state
// of its models. Each change signal it observes only marks it stale; the
// refresh itself runs once, on the next turn of the event loop, however many
// signals arrived (one monitor look publishes several values). The refresh
// runs at the zoom scale of the widget it serves, so widgets it creates come
// out at the right size. See docs/ui.md.
class RefreshScheduler : public QObject {
    Q_OBJECT
public:
    RefreshScheduler(QWidget* owner, std::function<void()> refresh);
    ~RefreshScheduler() override;

    // Refreshes after every emission of `signal` by `sender`.
    template <class Sender, class Signal>
    void observe(const Sender* sender, Signal signal)
    {
        connect(sender, signal, this, &RefreshScheduler::schedule);
    }
    // Refreshes after every change of the preference `key`.
    void observeSetting(const QString& key);

    bool isPending() const { return pending_; }

    // Runs every pending refresh now, in the order they were scheduled (for
    // tests and pictures, which draw without running the event loop).
    static void flushAll();

    // Holds the refreshes of every view inside `root` (a screen kept out of
    // sight): a change still marks them stale, but they refresh only once
    // released, so a hidden screen costs nothing per look. Releasing runs the
    // refreshes that became due meanwhile, at once, so the screen is current
    // before it paints.
    static void hold(QWidget* root);
    static void release(QWidget* root);
    static bool isHeld(const QWidget* widget);
    // Runs now the pending refreshes of the views inside `root`.
    static void flushWithin(QWidget* root);

public Q_SLOTS:
    // Marks the view stale; the refresh follows on the next event-loop turn.
    void schedule();
    // Runs the refresh now if one is pending.
    void flush();

private:
    void run();

    QPointer<QWidget> owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
};
