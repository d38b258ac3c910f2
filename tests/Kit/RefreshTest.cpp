/*
 * Tests for RefreshScheduler. Publishes from several observed objects within one event-loop turn
 * collapse into a single call of its refresh function, and flushAll runs pending work at once. A
 * settings observer reacts only to its own key, the call runs at the zoom marked on the view's
 * ancestors, and a scheduler whose view is gone runs nothing.
 */
#include "Kit/Refresh.h"
#include "Kit/Zoom.h"
#include "Platform/Settings.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A bare QObject that emits changed on demand and stands in for a data source; Q_OBJECT here is
// why the moc file is included at the end.
class Model : public QObject {
    Q_OBJECT
public:
    void publish() { Q_EMIT changed(); }
Q_SIGNALS:
    void changed();
};

} // namespace

TEST(Refresh, CoalescesPublishesIntoOneRefreshPerTurn)
{
    Model live;
    Model store;
    QWidget view;
    int refreshes = 0;
    RefreshScheduler refresh(&view, [&] { ++refreshes; });
    refresh.observe(&live, &Model::changed);
    refresh.observe(&store, &Model::changed);

    live.publish();
    store.publish();
    live.publish();
    // Three publishes from two sources, yet nothing has run: the call waits for the event loop.
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(refresh.isPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);

    store.publish();
    // flushAll runs the pending refresh now, without waiting for the queued event.
    RefreshScheduler::flushAll();
    EXPECT_EQ(refreshes, 2);
    // The queued call that followed the publish finds nothing left to do.
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 2);
}

TEST(Refresh, RunsAtTheZoomOfItsWidgetAndOnlyForItsKey)
{
    QWidget host;
    auto* view = new QWidget(&host);
    CVZoom::markScaled(&host, 1.75);
    double scale = 0;
    RefreshScheduler refresh(view, [&] { scale = CVZoom::scale(); });
    refresh.observeSetting("kit.test.key");

    Settings::shared().setValue("kit.test.other", 1);
    // A write to a different key leaves nothing pending.
    EXPECT_FALSE(refresh.isPending());
    Settings::shared().setValue("kit.test.key", 1);
    RefreshScheduler::flushAll();
    EXPECT_DOUBLE_EQ(scale, 1.75);
    // The marked 1.75 applies only while the refresh runs; afterwards the scale is back to 1.
    EXPECT_DOUBLE_EQ(CVZoom::scale(), 1.0);
}

TEST(Refresh, NothingRunsForAGoneView)
{
    Model model;
    int refreshes = 0;
    {
        QWidget view;
        // Created with new and never deleted here, while its view dies at the end of the scope;
        // the later publish must still not reach the lambda.
        auto* refresh = new RefreshScheduler(&view, [&] { ++refreshes; });
        refresh->observe(&model, &Model::changed);
        model.publish();
    }
    model.publish();
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
}

#include "RefreshTest.moc"
