#include "Kit/Refresh.h"

#include "Kit/Zoom.h"
#include "Platform/Settings.h"

#include <QList>
#include <QWidget>

namespace {

QList<RefreshScheduler*>& pendingList()
{
    static QList<RefreshScheduler*> list;
    return list;
}

// Refreshes that came due inside a held root; they stay pending (so further
// signals cost nothing) until the root is released.
QList<RefreshScheduler*>& heldList()
{
    static QList<RefreshScheduler*> list;
    return list;
}

const char* const heldProperty = "cvRefreshHeld";

} // namespace

RefreshScheduler::RefreshScheduler(QWidget* owner, std::function<void()> refresh)
    : QObject(owner), owner_(owner), refresh_(std::move(refresh))
{
}

RefreshScheduler::~RefreshScheduler()
{
    pendingList().removeAll(this);
    heldList().removeAll(this);
}

void RefreshScheduler::observeSetting(const QString& key)
{
    connect(&Settings::shared(), &Settings::changed, this, [this, key](const QString& changed) {
        if (changed == key)
            schedule();
    });
}

void RefreshScheduler::schedule()
{
    if (pending_)
        return;
    pending_ = true;
    pendingList().append(this);
    QMetaObject::invokeMethod(this, &RefreshScheduler::flush, Qt::QueuedConnection);
}

void RefreshScheduler::flush()
{
    if (!pending_ || heldList().contains(this))
        return;
    pendingList().removeAll(this);
    if (owner_ && isHeld(owner_)) {
        heldList().append(this);
        return;
    }
    run();
}

void RefreshScheduler::run()
{
    pending_ = false;
    if (!owner_ || !refresh_)
        return;
    CVZoom::Scope scope(CVZoom::scaleOf(owner_));
    refresh_();
}

bool RefreshScheduler::isHeld(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(heldProperty).toBool())
            return true;
    }
    return false;
}

void RefreshScheduler::hold(QWidget* root)
{
    root->setProperty(heldProperty, true);
}

void RefreshScheduler::release(QWidget* root)
{
    root->setProperty(heldProperty, QVariant());
    // In the order they came due. A refresh may delete or add held
    // schedulers (rows it drops or makes), so the walk starts over after each.
    for (qsizetype i = 0; i < heldList().size();) {
        RefreshScheduler* r = heldList()[i];
        if (r->owner_ && isHeld(r->owner_)) {
            ++i;
            continue;
        }
        heldList().removeAt(i);
        r->run();
        i = 0;
    }
    flushWithin(root);
}

void RefreshScheduler::flushWithin(QWidget* root)
{
    const auto inside = [root](const RefreshScheduler* r) {
        return r->owner_ && (r->owner_ == root || root->isAncestorOf(r->owner_));
    };
    for (qsizetype i = 0; i < pendingList().size();) {
        RefreshScheduler* r = pendingList()[i];
        if (!inside(r)) {
            ++i;
            continue;
        }
        r->flush();
        i = 0;
    }
}

void RefreshScheduler::flushAll()
{
    // A refresh may schedule others (a rebuilt screen's first refresh).
    while (!pendingList().isEmpty())
        pendingList().first()->flush();
}
