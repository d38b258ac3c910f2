#pragma once

#include "Store/StoreReads.h"

#include <QObject>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class VellStore;

// Long history reads (the busiest apps over a year, a search word found
// nowhere) off the thread that asks for them: a read-only connection of its
// own to the store's file (write-ahead logging lets it read while the store
// writes) on a worker thread of its own.
//
// Requests go into lanes. Only the newest request of a lane counts: a newer
// one replaces the one still waiting and stops the one being read, and an
// answer is handed back only while its request is still the lane's newest.
// Answers arrive on the thread that made the reader, through its event loop,
// never after the reader is gone.
class StoreReader : public QObject {
    Q_OBJECT
public:
    static constexpr int laneCount = 4;

    // Opens the store's file a second time. When that fails, or with
    // `inlineReads` (pictures, which are drawn without turning the event
    // loop), every request is read at once, in the caller, on the store's own
    // connection, and answered before request() returns.
    explicit StoreReader(VellStore& store, bool inlineReads = false);
    // Stops the read in progress and waits for the thread to end; answers not
    // yet delivered are dropped.
    ~StoreReader() override;

    bool isThreaded() const { return thread_.joinable(); }

    // Reads with `read` and hands the result to `answer`. A read must not
    // throw; one that does is answered with an empty T.
    template <class T>
    void request(int lane, std::function<T(const StoreReads&)> read, std::function<void(T)> answer)
    {
        submit(lane, [read = std::move(read), answer = std::move(answer)](const StoreReads& reads) -> Delivery {
            T result{};
            try {
                result = read(reads);
            } catch (...) {
                result = T{};
            }
            return [answer, result = std::move(result)]() mutable { answer(std::move(result)); };
        });
    }

    // Whether the newest request of the lane (of any lane) waits for its answer.
    bool isWaiting(int lane) const { return waiting_[size_t(lane)]; }
    bool isWaiting() const;

private:
    using Delivery = std::function<void()>;
    using Job = std::function<Delivery(const StoreReads&)>;
    struct Pending {
        quint64 generation;
        Job job;
    };

    void submit(int lane, Job job);
    void deliver(int lane, quint64 generation, Delivery delivery);
    void work();
    static int abandon(void* reader);

    VellStore& store_;
    std::unique_ptr<SQLiteDB> db_; // used on the worker thread only
    std::array<std::atomic<quint64>, laneCount> newest_{};
    std::array<bool, laneCount> waiting_{};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::array<std::optional<Pending>, laneCount> pending_;
    std::atomic<bool> stopping_ = false;
    // The request the worker is reading, for abandon().
    int runningLane_ = 0;
    quint64 runningGeneration_ = 0;
    std::thread thread_;
};
