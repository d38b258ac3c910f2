#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// What the store's own writes did to the history and traffic tables, for
// views that keep a period's answer current from them rather than read the
// period again after every look. Kept only while someone follows it.
//
// Every write transaction that touches history while it is followed also
// stores its number in the meta table (key "historySeq"), with the rows it
// writes. A follower reading on another connection reads that number in the
// same snapshot as its answer: the entries numbered up to it are in the
// answer, those above it are not yet.
//
// The numbers only grow while the store is open. A file whose number was
// replaced behind the store's back may show a follower a smaller one than it
// took before; that follower reads whole until the number is back at or
// above the largest it took.
class HistoryJournal {
public:
    struct Entry {
        enum class Kind {
            row,     // one look added to a history row of `key`, written at `at`
            minute,  // bytes added to the traffic minute `minute`
            named,   // the rows to `key` (an address) without a host name got `name`
            restart, // rows went in a way not told: whatever was kept must be read again
        };
        Kind kind = Kind::row;
        qint64 seq = 0; // the transaction's number; 0 for a restart that needs no waiting
        QString key{};
        QString name{};
        double at = 0;
        qint64 minute = 0;
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
    };

    // One follower's entries, taken on any thread (a reader's).
    class Follower {
    public:
        Follower();
        // The entries numbered up to `seq`, in order, taken out; later ones
        // stay. A follower starts with a restart, and gets one instead of
        // entries for a `seq` below the largest it was given before.
        QList<Entry> take(qint64 seq);

        // A follower left alone (its screen in a window closed to the tray,
        // under heavy traffic) costs no more than this many entries, about
        // 2 MB: then one restart stands for all of them, and the screen reads
        // its period whole when it shows again.
        static constexpr qsizetype cap = 20000;

    private:
        friend class HistoryJournal;
        void add(const QList<Entry>& entries);

        std::mutex mutex_;
        QList<Entry> entries_;
        // The largest number taken at, and whether a smaller one came since:
        // the snapshots read at it held some of the entries kept here, so
        // none of them can be added to what was read.
        qint64 highest_ = 0;
        bool wentBack_ = false;
    };

    // A new follower; it is followed for as long as the pointer lives.
    std::shared_ptr<Follower> follow();
    bool isFollowed();

    // The number the running write transaction stores, made on its first
    // history write; zero when the transaction has stored none yet.
    qint64 transactionSeq() const { return transactionSeq_; }
    qint64 beginTransaction();
    // The number the database holds when it opens (at most seqLimit, see
    // seqOf): numbers go on from it.
    void startAfter(qint64 seq) { lastSeq_ = std::max(lastSeq_, seq); }
    // Kept until the transaction commits; dropped, with a restart for every
    // follower, when it rolls back.
    void add(Entry entry);
    void committed();
    void rolledBack();

    // The meta key of the number.
    static const QString seqKey;
    // The number a stored text stands for: plain decimal digits up to
    // seqLimit; anything else (a damaged or foreign value) is 0, and the
    // numbers start afresh. The limit leaves room for 2^62 transactions
    // more, which no run comes near, so the next number never overflows.
    static constexpr qint64 seqLimit = qint64(1) << 62;
    static qint64 seqOf(const std::optional<QString>& text);

private:
    void deliver(const QList<Entry>& entries);

    std::vector<std::weak_ptr<Follower>> followers_;
    QList<Entry> pending_;
    // Never used twice, also after a rollback: a number stored by a
    // transaction that rolled back is forgotten with it.
    qint64 lastSeq_ = 0;
    qint64 transactionSeq_ = 0;
};
