#include "Store/StoreReader.h"

#include "Store/VellStore.h"

#include <sqlite3.h>

namespace {

// How many virtual-machine steps SQLite takes between two looks at whether
// the running read is still wanted: well under a millisecond.
constexpr int abandonCheckSteps = 1000;

} // namespace

StoreReader::StoreReader(VellStore& store, bool inlineReads) : store_(store)
{
    if (inlineReads)
        return;
    try {
        db_ = std::make_unique<SQLiteDB>(store.url(), true);
    } catch (...) {
        return; // read inline instead
    }
    sqlite3_progress_handler(db_->handle(), abandonCheckSteps, &StoreReader::abandon, this);
    thread_ = std::thread([this] { work(); });
}

StoreReader::~StoreReader()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // Answers the worker posted and the event loop has not delivered go with
    // this object (Qt drops the events posted to it).
}

bool StoreReader::isWaiting() const
{
    for (const bool w : waiting_) {
        if (w)
            return true;
    }
    return false;
}

void StoreReader::submit(int lane, Job job)
{
    const auto l = size_t(lane);
    const quint64 generation = ++newest_[l];
    waiting_[l] = true;
    if (!isThreaded()) {
        deliver(lane, generation, job(StoreReads(store_.db())));
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        pending_[l] = Pending{generation, std::move(job)};
    }
    wake_.notify_one();
}

void StoreReader::deliver(int lane, quint64 generation, Delivery delivery)
{
    const auto l = size_t(lane);
    if (newest_[l] != generation)
        return; // asked again since: a newer answer is on its way
    waiting_[l] = false;
    delivery();
}

void StoreReader::work()
{
    const StoreReads reads(*db_);
    for (;;) {
        Pending next;
        {
            std::unique_lock lock(mutex_);
            size_t lane = 0;
            wake_.wait(lock, [&] {
                if (stopping_)
                    return true;
                for (lane = 0; lane < pending_.size(); ++lane) {
                    if (pending_[lane])
                        return true;
                }
                return false;
            });
            if (stopping_)
                break;
            next = std::move(*pending_[lane]);
            pending_[lane].reset();
            runningLane_ = int(lane);
            runningGeneration_ = next.generation;
        }
        Delivery delivery = next.job(reads);
        if (newest_[size_t(runningLane_)] != next.generation)
            continue; // stopped or outdated: not worth a trip to the other thread
        QMetaObject::invokeMethod(
            this,
            [this, lane = runningLane_, generation = next.generation, delivery = std::move(delivery)]() mutable {
                deliver(lane, generation, std::move(delivery));
            },
            Qt::QueuedConnection);
    }
    db_.reset(); // closed on the thread that used it
}

int StoreReader::abandon(void* reader)
{
    auto* self = static_cast<StoreReader*>(reader);
    return self->stopping_ || self->newest_[size_t(self->runningLane_)] != self->runningGeneration_ ? 1 : 0;
}
