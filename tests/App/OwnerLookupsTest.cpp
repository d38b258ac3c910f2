/*
 * Tests AppModel's owner lookups: requests are deduplicated, answers and failures are kept, the
 * store is consulted, and answers are saved when there is a store. The replaced fetch hook holds
 * each completion, so each test decides when, and with what, a lookup finishes.
 */
#include "ModelFixture.h"

namespace {

// asked and pending stay in step: the n-th completion answers the n-th address asked.
class OwnerLookupsTest : public ModelTest {
protected:
    QStringList asked;
    QList<OwnerLookup::Completion> pending;

    void SetUp() override
    {
        ModelTest::SetUp();
        AppModel::ownerFetch = [this](const QString& ip, OwnerLookup::Completion done) {
            asked << ip;
            pending << done;
        };
    }

    // An owner record for the range start to end, with a fixed handle, country and source, fetched
    // at noon.
    static OwnerInfo range(const QString& start, const QString& end, const QString& org = "Example Net")
    {
        return {"EXAMPLE-NET", org, "NL", start, end, "rdap.example.test", noon};
    }
};

// A second request while the first is busy sends nothing. busy fires twice, once on adding the
// address and once on removing it. The answer is saved for its whole range, so .200 resolves from
// the store.
TEST_F(OwnerLookupsTest, OneRequestPerAddressAndTheAnswerIsKeptAndSaved)
{
    QSignalSpy busy(&model, &AppModel::ownerBusyChanged);
    model.lookUpOwner("203.0.113.7");
    model.lookUpOwner("203.0.113.7");
    EXPECT_EQ(asked, QStringList{"203.0.113.7"});
    EXPECT_TRUE(model.ownerBusy().contains("203.0.113.7"));
    EXPECT_EQ(model.owner("203.0.113.7"), std::nullopt);

    const OwnerInfo info = range("203.0.113.0", "203.0.113.255");
    ASSERT_FALSE(pending.isEmpty());
    pending.takeFirst()(info);
    EXPECT_TRUE(model.ownerBusy().isEmpty());
    EXPECT_EQ(model.owners().value("203.0.113.7"), info);
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(store->owner("203.0.113.200"), info); // saved for the whole range
    model.lookUpOwner("203.0.113.7");               // known: nothing to do
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(model.message(), std::nullopt);
}

// A network failure keeps its text as the address's error and clears busy. An explicit retry
// clears the error and asks again.
TEST_F(OwnerLookupsTest, AFailureIsRememberedAndAnExplicitRequestRetries)
{
    model.lookUpOwner("198.51.100.1");
    ASSERT_FALSE(pending.isEmpty());
    pending.takeFirst()(NetworkFailure{QNetworkReply::TimeoutError, "Operation canceled"});
    EXPECT_EQ(model.ownerErrors().value("198.51.100.1"), "Operation canceled");
    EXPECT_TRUE(model.ownerBusy().isEmpty());

    model.lookUpOwner("198.51.100.1");
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(model.ownerErrors().contains("198.51.100.1"));
    EXPECT_TRUE(model.ownerBusy().contains("198.51.100.1"));
}

// The real fetch calls back before lookUpOwner returns, so the address is never seen as busy.
TEST_F(OwnerLookupsTest, ALocalAddressFailsBeforeTheCallReturns)
{
    // The real lookup refuses such an address at once, without sending anything.
    AppModel::ownerFetch = OwnerLookup::fetch;
    model.lookUpOwner("192.168.1.20");
    EXPECT_FALSE(model.ownerBusy().contains("192.168.1.20"));
    EXPECT_EQ(model.ownerErrors().value("192.168.1.20"),
              "Only internet addresses have a registered owner. 192.168.1.20 is a local or special address.");
}

// owner() answers from the store at once, but it publishes into owners() only one main-queue turn
// later, with one ownersChanged.
TEST_F(OwnerLookupsTest, SavedAnswersAreFoundWithoutARequest)
{
    model.lookUpOwner("192.0.2.10");
    ASSERT_FALSE(pending.isEmpty());
    pending.takeFirst()(VellError::refused("registry down"));
    asked.clear();
    const OwnerInfo info = range("192.0.2.0", "192.0.2.255");
    store->saveOwner(info);

    QSignalSpy owners(&model, &AppModel::ownersChanged);
    EXPECT_EQ(model.owner("192.0.2.9"), info);
    EXPECT_TRUE(model.owners().isEmpty()); // never during the call ...
    turn();
    EXPECT_EQ(model.owners().value("192.0.2.9"), info); // ... one main-queue turn later
    EXPECT_EQ(owners.count(), 1);

    // A failed address found in the store becomes known and keeps its old error.
    model.lookUpOwner("192.0.2.10");
    // A lookup for a failed address whose range is now in the store sends nothing.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(model.owners().value("192.0.2.10"), info);
    EXPECT_EQ(model.ownerErrors().value("192.0.2.10"), "registry down");

    EXPECT_EQ(model.owner("198.51.100.1"), std::nullopt);
    turn();
    // owner() for an address the store lacks returns nothing. By the end, ownersChanged has fired
    // twice in all.
    EXPECT_EQ(owners.count(), 2);
}

// Without a shared store, the saved range is not found and the new answer stays in the model only.
// The file still holds the earlier org.
TEST_F(OwnerLookupsTest, WithoutAStoreAnswersAreKeptButNotSaved)
{
    store->saveOwner(range("192.0.2.0", "192.0.2.255"));
    VellStore::setShared(nullptr);
    EXPECT_EQ(model.owner("192.0.2.9"), std::nullopt);
    model.lookUpOwner("192.0.2.9");
    ASSERT_EQ(asked, QStringList{"192.0.2.9"});
    const OwnerInfo other = range("192.0.2.0", "192.0.2.127", "Other Org");
    ASSERT_FALSE(pending.isEmpty());
    pending.takeFirst()(other);
    EXPECT_EQ(model.owner("192.0.2.9"), other);
    EXPECT_EQ(store->owner("192.0.2.9")->org, "Example Net");
}

} // namespace
