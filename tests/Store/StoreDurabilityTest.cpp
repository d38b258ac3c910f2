/*
 * Checks that the store's file survives a hard kill and a large commit. The first test forks a
 * child that commits five batches and then opens a transaction it never ends. A pipe tells the
 * parent when each stage is reached, and the parent then kills the child with SIGKILL and reopens
 * the file. The second test commits enough rows that the main file must grow with no further
 * write, keeps writing while that happens, and reopens the file after closing it.
 */
#include "StoreFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes `count` history rows, each to its own address.
void writeRows(VellStore& store, int first, int count)
{
    // Each i maps to its own address, so every row is separate; for example i = 1000 gives
    // 10.0.3.232. Row i is seen at noon + i, so rows 0..499 leave a newest last_seen of noon +
    // 499.
    for (int i = first; i < first + count; ++i)
        store.recordConnection("app", NetProto::tcp,
                               {QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255), 443},
                               std::nullopt, "", "", TestSupport::noon + i, 100, 100);
}

TEST(StoreDurability, AProcessKilledMidTransactionLosesOnlyThatTransaction)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Portmoor.sqlite");
    // Index 0 is the read end and index 1 the write end; the child sends one byte for each stage
    // it reaches.
    int signals[2];
    ASSERT_EQ(pipe(signals), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes and never returns into the test framework.
        close(signals[0]);
        try {
            VellStore store(path);
            for (int batch = 0; batch < 5; ++batch)
                store.db().transaction([&] { writeRows(store, batch * 100, 100); });
            if (write(signals[1], "c", 1) != 1)
                _exit(2);
            store.db().transaction([&] {
                for (int i = 0;; ++i) {
                    writeRows(store, 1000 + i * 1000, 1000);
                    // After the 21st chunk, 21000 rows sit in the open transaction; the loop has
                    // no exit, so the child ends only by the kill.
                    if (i == 20 && write(signals[1], "b", 1) != 1)
                        _exit(2);
                }
            });
        } catch (...) {
        }
        // Exit codes 2 and 3 end the child normally instead of by signal, so the WIFSIGNALED check
        // in the parent fails.
        _exit(3);
    }

    // With the parent's own write end closed, a read returns 0 instead of blocking if the child
    // dies early, so the asserts below fail instead of hanging.
    close(signals[1]);
    char c = 0;
    ASSERT_EQ(read(signals[0], &c, 1), 1);
    EXPECT_EQ(c, 'c');
    ASSERT_EQ(read(signals[0], &c, 1), 1);
    EXPECT_EQ(c, 'b'); // well inside the big transaction
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(signals[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    VellStore store(path);
    const auto integrity = store.db().query("PRAGMA integrity_check");
    ASSERT_FALSE(integrity.empty());
    EXPECT_EQ(integrity.front().str("integrity_check"), "ok");
    // Five committed batches of 100 rows each, and none of the killed transaction's rows.
    EXPECT_EQ(store.connectionCount(), 500);
    EXPECT_EQ(store.db().scalarInt("SELECT MAX(last_seen) - " + QString::number(qint64(TestSupport::noon)) +
                                   " FROM connections"),
              499);
    // And the file takes new work.
    store.db().transaction([&] { writeRows(store, 500, 1); });
    EXPECT_EQ(store.connectionCount(), 501);
}

TEST(StoreDurability, ALargeCommitReachesTheFileWithoutAnotherWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Portmoor.sqlite");
    {
        VellStore store(path);
        // Far more pages than the log holds before it is copied back.
        store.db().transaction([&] { writeRows(store, 0, 30000); });
        const qint64 pages = store.db().scalarInt("PRAGMA page_count");
        ASSERT_GT(pages, 1000);
        const qint64 full = pages * store.db().scalarInt("PRAGMA page_size");
        QElapsedTimer waited;
        waited.start();
        // Polls for up to 20 seconds until the main file holds every page, with no further write
        // to push the copy.
        while (QFileInfo(path).size() < full && waited.elapsed() < 20000)
            QThread::msleep(10);
        EXPECT_GE(QFileInfo(path).size(), full);

        // The copy runs beside later writes and reads, and loses none of them.
        for (int batch = 0; batch < 5; ++batch)
            store.db().transaction([&] { writeRows(store, 30000 + batch * 5000, 5000); });
        EXPECT_EQ(store.connectionCount(), 55000);
    }
    // Whatever the log still held at closing is in the file.
    EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
    VellStore reopened(path);
    EXPECT_EQ(reopened.connectionCount(), 55000);
    EXPECT_EQ(reopened.db().query("PRAGMA integrity_check").front().str("integrity_check"), "ok");
}

} // namespace
