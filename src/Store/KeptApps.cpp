#include "Store/KeptApps.h"

#include "Shared/CanonicalText.h"
#include "Store/VellStore.h"

#include <QSet>

#include <algorithm>
#include <iterator>

namespace {

// apps()'s order: newest last seen first, then by key as SQLite compares
// text (byte order of UTF-8, which is code-point order).
bool before(const AppRecord& a, const AppRecord& b)
{
    if (a.lastSeen != b.lastSeen)
        return a.lastSeen > b.lastSeen;
    return CanonicalText::compareCodePoints(a.key, b.key) < 0;
}

} // namespace

const QList<AppRecord>& KeptApps::answer()
{
    const quint64 now = store_.appWrites();
    if (!readAt_) {
        apps_ = store_.apps();
        readAt_ = now;
        lastRead_ = apps_.size();
        return apps_;
    }
    VellStore::AppsWritten written = store_.appsWrittenSince(*readAt_);
    readAt_ = now;
    lastRead_ = written.apps.size();
    if (written.keys.isEmpty())
        return apps_;

    // The apps written were read again and go to their new places; the
    // others keep theirs, in the same order.
    QSet<QString> moved;
    moved.reserve(written.keys.size());
    for (const QString& key : std::as_const(written.keys))
        moved.insert(key);
    QList<AppRecord>& fresh = written.apps;
    std::sort(fresh.begin(), fresh.end(), before);
    QList<AppRecord> stayed;
    stayed.reserve(apps_.size());
    for (AppRecord& app : apps_) {
        if (!moved.contains(app.key))
            stayed.append(std::move(app));
    }
    apps_.clear();
    apps_.reserve(stayed.size() + fresh.size());
    std::merge(std::make_move_iterator(stayed.begin()), std::make_move_iterator(stayed.end()),
               std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()), std::back_inserter(apps_),
               before);
    return apps_;
}
