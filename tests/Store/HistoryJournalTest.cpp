#include "Store/HistoryJournal.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

void commitRows(HistoryJournal& journal, int transactions)
{
    for (int t = 0; t < transactions; ++t) {
        journal.beginTransaction();
        journal.add({.kind = HistoryJournal::Entry::Kind::row, .key = QStringLiteral("app"), .at = double(t)});
        journal.committed();
    }
}

} // namespace

// A follower hands over what was committed up to the number its reader saw,
// and keeps the rest; one nobody drains stays within its cap, and what it
// lost is told as a restart numbered after everything it stood for.
TEST(HistoryJournal, FollowersTakeInOrderAndOneLeftAloneStaysBounded)
{
    HistoryJournal journal;
    const auto drained = journal.follow();
    const auto leftAlone = journal.follow();
    EXPECT_EQ(drained->take(0).size(), 1); // its first restart

    commitRows(journal, 3);
    const QList<HistoryJournal::Entry> upToTwo = drained->take(2);
    ASSERT_EQ(upToTwo.size(), 2);
    EXPECT_EQ(upToTwo[0].at, 0);
    EXPECT_EQ(upToTwo[1].at, 1);
    EXPECT_EQ(drained->take(3).size(), 1);

    commitRows(journal, int(HistoryJournal::Follower::cap) + 1);
    const QList<HistoryJournal::Entry> all = leftAlone->take(std::numeric_limits<qint64>::max());
    ASSERT_LT(all.size(), 10);
    EXPECT_EQ(all[0].kind, HistoryJournal::Entry::Kind::restart);
    // The restart stands for every row before the ones still listed.
    EXPECT_EQ(all[0].seq + all.size() - 1, HistoryJournal::Follower::cap + 4);
    EXPECT_EQ(all.back().seq, HistoryJournal::Follower::cap + 4);
}
