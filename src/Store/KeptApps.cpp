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
    const QSet<QString> moved(written.keys.cbegin(), written.keys.cend());
    apps_.removeIf([&](const AppRecord& app) { return moved.contains(app.key); });
    QList<AppRecord>& fresh = written.apps;
    std::sort(fresh.begin(), fresh.end(), before);
    QList<AppRecord> merged;
    merged.reserve(apps_.size() + fresh.size());
    std::merge(std::make_move_iterator(apps_.begin()), std::make_move_iterator(apps_.end()),
               std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()), std::back_inserter(merged),
               before);
    apps_ = std::move(merged);
    return apps_;
}
