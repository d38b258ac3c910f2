#include "StoreFixture.h"

#include "Store/StoreReader.h"

#include <QTest>
#include <QThread>

#include <atomic>

namespace {

class StoreReaderTest : public StoreTest {
protected:
    static QList<ConnRecord> everyRow(const StoreReads& reads)
    {
        return reads.connections({}, std::nullopt, std::nullopt, std::nullopt, 100);
    }
    static void waitFor(const StoreReader& reader)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !reader.isWaiting(); }, 30000));
    }
};

} // namespace

TEST_F(StoreReaderTest, ReadsOnItsOwnThreadAndAnswersOnTheCallers)
{
    look("com.example.mail", "192.0.2.1", 993, noon);
    StoreReader reader(*store);
    ASSERT_TRUE(reader.isThreaded());
    QThread* readOn = nullptr;
    QThread* answeredOn = nullptr;
    QList<ConnRecord> rows;
    const auto ask = [&] {
        reader.request<QList<ConnRecord>>(
            0,
            [&](const StoreReads& reads) {
                readOn = QThread::currentThread();
                return everyRow(reads);
            },
            [&](QList<ConnRecord> answer) {
                answeredOn = QThread::currentThread();
                rows = std::move(answer);
            });
    };
    ask();
    EXPECT_TRUE(reader.isWaiting(0));
    waitFor(reader);
    EXPECT_NE(readOn, QThread::currentThread());
    EXPECT_EQ(answeredOn, QThread::currentThread());
    EXPECT_EQ(rows, store->connections());
    ASSERT_EQ(rows.size(), 1);

    // Its own connection sees what the store wrote since.
    look("com.example.mail", "192.0.2.2", 993, noon);
    ask();
    waitFor(reader);
    EXPECT_EQ(rows.size(), 2);
}

TEST_F(StoreReaderTest, OnlyTheNewestRequestOfALaneIsAnswered)
{
    for (const bool inlineReads : {false, true}) {
        StoreReader reader(*store, inlineReads);
        EXPECT_EQ(reader.isThreaded(), !inlineReads);
        QStringList answers;
        const auto ask = [&](int lane, const QString& text) {
            reader.request<QString>(
                lane, [text](const StoreReads&) { return text; }, [&](QString a) { answers << a; });
        };
        // No turn of the event loop between them: the first answer of lane 0
        // can only come after the second was asked for.
        ask(0, "first");
        ask(1, "other lane");
        ask(0, "second");
        waitFor(reader);
        answers.sort();
        // Read inline, every request is answered before the next is made.
        EXPECT_EQ(answers,
                  inlineReads ? QStringList({"first", "other lane", "second"}) : QStringList({"other lane", "second"}));
    }
}

TEST_F(StoreReaderTest, GoingAwayStopsTheThreadAndDropsWhatWasNotDelivered)
{
    std::atomic<bool> read = false;
    bool answered = false;
    {
        StoreReader reader(*store);
        reader.request<int>(
            0,
            [&](const StoreReads& reads) {
                read = true;
                return int(everyRow(reads).size());
            },
            [&](int) { answered = true; });
        // The answer is on its way to the event loop (or about to be) when
        // the reader goes.
        while (!read)
            QThread::yieldCurrentThread();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(answered);
}
