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

} // namespace

RefreshScheduler::RefreshScheduler(QWidget* owner, std::function<void()> refresh)
    : QObject(owner), owner_(owner), refresh_(std::move(refresh))
{
}

RefreshScheduler::~RefreshScheduler()
{
    pendingList().removeAll(this);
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
    if (!pending_)
        return;
    pending_ = false;
    pendingList().removeAll(this);
    if (!owner_ || !refresh_)
        return;
    CVZoom::Scope scope(CVZoom::scaleOf(owner_));
    refresh_();
}

void RefreshScheduler::flushAll()
{
    // A refresh may schedule others (a rebuilt screen's first refresh).
    while (!pendingList().isEmpty())
        pendingList().first()->flush();
}
