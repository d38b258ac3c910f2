// A store on a file system that refuses the write-ahead log keeps a rollback
// journal, where a commit has to wait until every reader has finished.
#include "MonitorFixture.h"

#include "Store/StoreReader.h"

#include <QElapsedTimer>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {

// While it lives, new connections open their files without shared memory,
// as on a file system that refuses it: SQLite then keeps the rollback
// journal whatever the store asks for.
class NoSharedMemory {
public:
    NoSharedMemory() : real_(sqlite3_vfs_find(nullptr))
    {
        vfs_ = *real_;
        vfs_.pNext = nullptr;
        vfs_.zName = "pm-test-no-shm";
        vfs_.pAppData = this;
        vfs_.xOpen = &open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~NoSharedMemory()
    {
        sqlite3_vfs_register(real_, 1);
        sqlite3_vfs_unregister(&vfs_);
    }
    NoSharedMemory(const NoSharedMemory&) = delete;
    NoSharedMemory& operator=(const NoSharedMemory&) = delete;

private:
    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* self = static_cast<NoSharedMemory*>(vfs->pAppData);
        const int result = self->real_->xOpen(self->real_, name, file, flags, outFlags);
        if (file->pMethods) {
            const std::lock_guard lock(self->mutex_);
            auto [it, added] = self->methods_.try_emplace(file->pMethods, *file->pMethods);
            if (added)
                it->second.iVersion = 1; // no shared memory, no mapping
            file->pMethods = &it->second;
        }
        return result;
    }

    sqlite3_vfs* const real_;
    sqlite3_vfs vfs_{};
    std::mutex mutex_;
    std::map<const sqlite3_io_methods*, sqlite3_io_methods> methods_;
};

// Whether another connection is waiting to commit to the file: it then keeps
// new readers out.
bool commitWaiting(sqlite3* probe)
{
    return sqlite3_exec(probe, "SELECT COUNT(*) FROM meta", nullptr, nullptr, nullptr) == SQLITE_BUSY;
}

using RollbackJournal = MonitorTest;

} // namespace

TEST_F(RollbackJournal, ALookSavesWhileTheProgramsOwnReaderReads)
{
    const NoSharedMemory noLog;
    QTemporaryDir folder;
    const QString path = folder.filePath("Portmoor.sqlite");
    VellStore journaled(path);
    ASSERT_EQ(journaled.db().query("PRAGMA journal_mode").front().str("journal_mode"), "delete");
    monitor->ingest(look(noon, {}), {}, journaled); // the first-run baseline

    StoreReader reader(journaled);
    ASSERT_TRUE(reader.isThreaded());
    std::atomic<bool> reading = false;
    std::atomic<bool> saved = false;
    bool answered = false;
    reader.request<bool>(
        0,
        [&](const StoreReads& reads) {
            return reads.inSnapshot([&] {
                reads.connections({}, std::nullopt, std::nullopt, std::nullopt, 100);
                reading = true;
                sqlite3* probe = nullptr;
                sqlite3_open_v2(path.toUtf8().constData(), &probe, SQLITE_OPEN_READONLY, nullptr);
                QElapsedTimer waited;
                waited.start();
                bool waiting = false;
                while (!saved && !waiting && waited.elapsed() < 60000) {
                    waiting = commitWaiting(probe);
                    QThread::yieldCurrentThread();
                }
                sqlite3_close(probe);
                // The read goes on a little after the commit began to wait
                // for it, as a long read does.
                if (waiting)
                    QThread::msleep(100);
                return waiting;
            });
        },
        [&](bool) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reading.load(); }, 30000));

    const IngestReport report = monitor->ingest(look(noon + 3, {flow("App", "203.0.113.1", 443, 10, 10)}), {},
                                                journaled);
    saved = true;
    EXPECT_EQ(monitor->lastProblem(), std::nullopt);
    EXPECT_EQ(report.alerts.size(), 1);
    EXPECT_EQ(journaled.connections().size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
}
