// Pictures of the monitoring screens for people to look at, written to
// build/pictures/screens. The tests check only that each one renders at a
// sensible size; the judging is done by eye.
#include "MonitoringFixture.h"

#include "Kit/Kit.h"
#include "Kit/ThemeRoot.h"
#include "Look/ChromeToggle.h"
#include "Look/VellRender.h"
#include "Look/VellThemes.h"
#include "Screens/AppsView.h"
#include "Screens/DashboardView.h"
#include "Screens/LiveView.h"
#include "Screens/MainWindow.h"

#include <functional>
#include <memory>

namespace {

constexpr int screenWidth = 1160; // the main window's screen area at its default size
constexpr int narrowWidth = 1004; // and at the smallest layout width (1240 less the sidebar)

class ScreenPictures : public MonitoringTest {
protected:
    void SetUp() override
    {
        MonitoringTest::SetUp();
        CRVNThemes::setDefaultID(VellThemes::titaniumID);
        CRVNKit::install(std::nullopt, {}, VellThemes::extras());
        CRVNThemes::setCurrentID(VellThemes::titaniumID);
        VellRender::setSnapshotMode(true);
        monitor.showAsRunningForPictures();
    }
    void TearDown() override
    {
        VellRender::setSnapshotMode(false);
        CRVNThemes::setCurrentID(VellThemes::titaniumID);
        MonitoringTest::TearDown();
    }

    QImage render(const QString& name, std::function<QWidget*()> make, int width = screenWidth)
    {
        CRVNThemeRoot root(std::move(make));
        const QImage image = VellRender::picture(&root, width);
        const auto error = VellRender::savePNG(image, QStringLiteral(PM_BINARY_DIR "/pictures/screens/") + name);
        EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
        EXPECT_EQ(image.width(), width);
        EXPECT_GT(image.height(), 150) << name.toStdString();
        return image;
    }
    std::function<QWidget*()> live()
    {
        return [this] { return new LiveView(model, monitor); };
    }
};

} // namespace

TEST_F(ScreenPictures, DashboardInThreeThemes)
{
    scenario();
    QList<QImage> images;
    for (const QString& theme :
         {VellThemes::titaniumID, QStringLiteral("cobalt-gunmetal"), QStringLiteral("rose-gold")}) {
        CRVNThemes::setCurrentID(theme);
        images.append(render("dashboard-" + theme + ".png",
                             [this] { return new DashboardView(model, monitor, *store); }));
    }
    EXPECT_NE(images[0], images[1]);
}

TEST_F(ScreenPictures, LiveConnections)
{
    scenario();
    model.setSelectedLive(liveID("Mail", "17.57.146.20"));
    render("live-detail-owner.png", live());
    // The narrowest the window lays its screens out at.
    render("live-detail-narrow.png", live(), narrowWidth);

    // An internet address whose owner is not known: the user asks.
    model.setSelectedLive(liveID("Slack", "3.120.4.10"));
    model.lookUpOwner("3.120.4.10");
    ASSERT_EQ(ownerRequests, QStringList({"3.120.4.10"}));
    render("live-owner-asking.png", live());
    ASSERT_FALSE(pendingOwners.isEmpty());
    pendingOwners.takeFirst()(NetworkFailure{QNetworkReply::TimeoutError, "Operation timed out"});
    render("live-owner-error.png", live());

    // The block rule's pending notice and the loopback switch.
    model.setSelectedLive(liveID("curl", "93.184.216.34"));
    render("live-block-rule.png", [this] {
        auto* view = new LiveView(model, monitor);
        view->loopbackSwitch()->click();
        return view;
    });
}

TEST_F(ScreenPictures, LiveBeforeTheFirstLook)
{
    render("live-waiting.png", live());
}

TEST_F(ScreenPictures, AppsFullAndEmpty)
{
    render("apps-empty.png", [this] { return new AppsView(model, *store); });
    scenario();
    model.setSelectedApp(MonitoringTest::identity("Zoom").key);
    render("apps-full.png", [this] { return new AppsView(model, *store); });
}

// The screens in their place in the main window, which builds them on the
// shared model and monitor.
TEST_F(ScreenPictures, InTheWindow)
{
    AppModel& shared = AppModel::shared();
    NetMonitor& sharedMonitor = NetMonitor::shared();
    scenario(sharedMonitor, shared);
    sharedMonitor.showAsRunningForPictures();
    shared.setSelectedLive(liveID(sharedMonitor, "Mail", "17.57.146.20"));
    for (const auto& [screen, name] :
         {std::pair(Screen::dashboard, "window-dashboard.png"), std::pair(Screen::live, "window-live.png"),
          std::pair(Screen::apps, "window-apps.png")}) {
        shared.setScreen(screen);
        CRVNThemeRoot root([&] { return new MainWindow(shared, sharedMonitor, store.get()); });
        const QImage image = VellRender::picture(&root, 1400);
        EXPECT_EQ(image.width(), 1400);
        const auto error = VellRender::savePNG(image, QStringLiteral(PM_BINARY_DIR "/pictures/screens/") + name);
        EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
    }
}
