/*
 * Numbers write transactions and hands their history entries to followers. A transaction calls
 * beginTransaction for its number, then add for each entry, then committed or rolledBack. Only
 * committed entries reach followers, each through deliver to every follower still alive. Followers
 * are held by weak pointers, so dropping the shared pointer ends following, and isFollowed prunes
 * the expired ones. Each Follower guards its list with a mutex because readers take from it on
 * other threads.
 */
#include "Store/HistoryJournal.h"

#include <algorithm>
#include <utility>

const QString HistoryJournal::seqKey = QStringLiteral("historySeq");

// The starting restart has seq 0, so the first take returns it at any number and the reader reads
// whole first.
HistoryJournal::Follower::Follower() : entries_{Entry{.kind = Entry::Kind::restart}} {}

QList<HistoryJournal::Entry> HistoryJournal::Follower::take(qint64 seq)
{
    const std::lock_guard lock(mutex_);
    QList<Entry> taken;
    // An older snapshot than one already taken: the entries stay kept, and wentBack_ makes the
    // next take at or above highest_ begin with a restart too.
    if (seq < highest_) {
        wentBack_ = true;
        taken.append(Entry{.kind = Entry::Kind::restart});
        return taken;
    }
    highest_ = seq;
    if (std::exchange(wentBack_, false))
        taken.append(Entry{.kind = Entry::Kind::restart});
    QList<Entry> kept;
    for (Entry& e : entries_)
        (e.seq <= seq ? taken : kept).append(std::move(e));
    entries_ = std::move(kept);
    return taken;
}

void HistoryJournal::Follower::add(const QList<Entry>& entries)
{
    const std::lock_guard lock(mutex_);
    entries_.append(entries);
    // Past cap, one restart replaces all entries. It carries the largest number held, so it is
    // taken only once the reader's snapshot includes those writes.
    if (entries_.size() > cap) {
        qint64 last = 0;
        for (const Entry& e : std::as_const(entries_))
            last = std::max(last, e.seq);
        entries_ = {Entry{.kind = Entry::Kind::restart, .seq = last}};
    }
}

std::shared_ptr<HistoryJournal::Follower> HistoryJournal::follow()
{
    auto follower = std::make_shared<Follower>();
    followers_.push_back(follower);
    return follower;
}

bool HistoryJournal::isFollowed()
{
    std::erase_if(followers_, [](const std::weak_ptr<Follower>& f) { return f.expired(); });
    return !followers_.empty();
}

qint64 HistoryJournal::seqOf(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return 0;
    qint64 seq = 0;
    for (const QChar c : *text) {
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c.unicode() - u'0';
        // Checked before multiplying, so seq * 10 + digit never exceeds seqLimit; a longer number
        // gives 0 instead of overflowing.
        if (seq > (seqLimit - digit) / 10)
            return 0;
        seq = seq * 10 + digit;
    }
    return seq;
}

qint64 HistoryJournal::beginTransaction()
{
    transactionSeq_ = ++lastSeq_;
    return transactionSeq_;
}

void HistoryJournal::add(Entry entry)
{
    // The entry takes the running transaction's number, whatever seq the caller set.
    entry.seq = transactionSeq_;
    pending_.append(std::move(entry));
}

void HistoryJournal::committed()
{
    transactionSeq_ = 0;
    if (pending_.isEmpty())
        return;
    deliver(pending_);
    pending_.clear();
}

void HistoryJournal::rolledBack()
{
    transactionSeq_ = 0;
    pending_.clear();
    // The commit hook may have run before a commit that then failed: what
    // it delivered is not in the file.
    if (isFollowed())
        deliver({Entry{.kind = Entry::Kind::restart}});
}

void HistoryJournal::deliver(const QList<Entry>& entries)
{
    for (const std::weak_ptr<Follower>& weak : followers_) {
        if (const auto follower = weak.lock())
            follower->add(entries);
    }
}
