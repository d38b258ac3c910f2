#include "Store/Checkpointer.h"

#include <sqlite3.h>

Checkpointer::Checkpointer(sqlite3* writer, const QString& path) : writer_(writer), path_(path)
{
    sqlite3_wal_hook(writer, &Checkpointer::onCommit, this);
    thread_ = std::thread([this] { run(); });
}

Checkpointer::~Checkpointer()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // Should the writer commit again, it copies back by itself as before.
    sqlite3_wal_autocheckpoint(writer_, threshold);
}

int Checkpointer::onCommit(void* context, sqlite3* db, const char* name, int pages)
{
    auto* self = static_cast<Checkpointer*>(context);
    if (pages >= inlineLimit) {
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    if (pages >= threshold) {
        {
            const std::lock_guard lock(self->mutex_);
            self->wanted_ = true;
        }
        self->wake_.notify_one();
    }
    return SQLITE_OK;
}

void Checkpointer::run()
{
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return wanted_ || stopping_; });
        if (stopping_)
            break;
        wanted_ = false;
        lock.unlock();
        if (opened != SQLITE_OK)
            continue;
        // A connection learns that the file keeps a log only when it first
        // reads it; until then SQLite takes a checkpoint for a no-op.
        sqlite3_exec(db, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr);
        // Passive: never waits for the writer or a reader, copies what it
        // can; the next commit past the threshold asks again.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    sqlite3_close(db);
}
