// The apps table kept current from the store's own app writes, against
// fresh queries, through looks, a rolled-back look and status changes.
#include "StoreFixture.h"

#include "Shared/VellError.h"
#include "Store/KeptApps.h"

#include <random>

namespace {

inline void PrintTo(const AppRecord& a, std::ostream* os)
{
    *os << "{" << a.key.toStdString() << ", " << qint64(a.lastSeen) << ", " << a.bytesIn << ", "
        << AppStatuses::text(a.status).toStdString() << "}";
}

AppIdentity identity(int n)
{
    const QString key = QStringLiteral("com.example.app%1").arg(n);
    return {key, QStringLiteral("App %1").arg(n), {}, key, false};
}

} // namespace

TEST_F(StoreTest, KeptAppsAnswerAsTheTableReadWholeAndReadOnlyWhatLooksWrote)
{
    std::mt19937 rng{11};
    KeptApps kept(*store);
    double now = midnight + 9 * 3600;
    for (int n = 0; n < 40; ++n)
        store->insertApp(identity(n), AppStatus::learned, now - n);
    EXPECT_EQ(kept.answer(), store->apps());
    EXPECT_EQ(kept.lastRead(), 40);

    for (int step = 0; step < 150; ++step) {
        SCOPED_TRACE(step);
        now += 3;
        // A look: some apps touched, often at the same time (ties are by
        // key), sometimes a new one; now and then it is rolled back.
        const bool fails = step % 17 == 5;
        const int touched = int(rng() % 6);
        try {
            db().transaction([&] {
                for (int t = 0; t < touched; ++t)
                    store->touchApp(identity(int(rng() % 50)).key, now - double(rng() % 2), rng() % 900, rng() % 90);
                if (rng() % 4 == 0)
                    store->insertApp(identity(int(rng() % 60)), AppStatus::new_, now);
                if (fails)
                    throw VellError::database("look failed");
            });
        } catch (const VellError&) {
        }
        // A status decided raises the revision: read whole then.
        if (step % 23 == 9) {
            store->setAppStatus(identity(int(rng() % 40)).key, AppStatus::allowed);
            kept.forget();
        }
        ASSERT_EQ(kept.answer(), store->apps());
        if (step % 23 != 9) {
            EXPECT_LE(kept.lastRead(), 6);
        }
    }
}
