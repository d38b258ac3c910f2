#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

// Copies the write-ahead log back into the database file on a thread of its
// own, so that a commit only appends to the log. Copying a look's pages back
// means reading them from the log, writing them into the file and syncing
// both: under many new destinations a look touches thousands of pages, and
// that work would otherwise fall on the committing thread.
//
// It takes over the log's automatic checkpoint on `writer`: once a commit
// leaves `threshold` pages or more in the log, the thread is woken. Should
// the log reach `inlineLimit` pages all the same (the thread held up, or
// unable to open the file), the commit copies it back itself, as SQLite's
// own automatic checkpoint would, so that the log never grows without bound.
class Checkpointer {
public:
    static constexpr int threshold = 1000;
    static constexpr int inlineLimit = 8 * threshold;

    Checkpointer(sqlite3* writer, const QString& path);
    // Waits for a copy in progress; what is left in the log is copied back
    // when the last connection to the file closes.
    ~Checkpointer();

    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

private:
    static int onCommit(void* self, sqlite3* db, const char* name, int pages);
    void run();

    sqlite3* const writer_;
    const QString path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
