// The window keeps each screen it has built. What a user notices: a look
// leaves what they typed and chose alone; leaving a screen and coming back
// starts its search, filters and scrolling afresh (as a newly built screen
// would) but shows what happened meanwhile; a zoom change keeps them.
#include "WindowFixture.h"

#include "Kit/SearchField.h"
#include "Kit/ThemeRoot.h"
#include "Kit/Zoom.h"
#include "Kit/ZoomHost.h"
#include "Look/ChromeSegments.h"
#include "Look/ChromeToggle.h"
#include "Screens/AlertsView.h"
#include "Screens/AppsFilter.h"
#include "Screens/AppsView.h"
#include "Screens/ConnectionDetail.h"
#include "Screens/HistoryTable.h"
#include "Screens/HistoryView.h"
#include "Screens/LiveView.h"
#include "Screens/PortmoorWindow.h"
#include "Screens/RuleTester.h"
#include "Screens/RulesView.h"
#include "Screens/ScreenState.h"
#include "Screens/TopAppsList.h"
#include "Screens/TrafficChart.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace {

// Sizes the control to its hint first, so that segmentRect has real geometry and the click lands
// on segment index; the flush lets the change reach the screen before the caller checks anything.
void tap(ChromeSegments* segments, int index)
{
    segments->resize(segments->sizeHint());
    QTest::mouseClick(segments, Qt::LeftButton, {}, segments->segmentRect(index).center().toPoint());
    RefreshScheduler::flushAll();
}

// Key events, not setText, so the field's edit signals fire as they do for a user; the flush then
// runs the refreshes those edits scheduled.
void type(QLineEdit* field, const QString& text)
{
    QTest::keyClicks(field, text);
    RefreshScheduler::flushAll();
}

// Joins the first column of each row widget that exists, in list order, with commas; rows for apps
// A then B give "A,B".
QString liveTexts(LiveView* live)
{
    QStringList names;
    for (LiveRow* row : live->rows())
        names << row->texts().first();
    return names.join(u',');
}

} // namespace

// Fixture on WindowTest that pairs each screen with a user-like change of its view state, and
// switches screens through the model as the window's own navigation would.
class KeptScreensTest : public WindowTest {
protected:
    // Changes the screen's view state as a user would, and says what a newly
    // built screen starts with.
    struct Case {
        // The screen the change is made on; show() is called with it before change runs.
        Screen screen;
        // Receives that screen's widget and casts it to the screen's own view class.
        std::function<void(QWidget*)> change;
    };

    // Each entry must change something ScreenState records, since both tests that use this table
    // compare the state before and after.
    static QList<Case> cases()
    {
        return {
            {Screen::live,
             [](QWidget* w) {
                 auto* live = qobject_cast<LiveView*>(w);
                 type(live->searchField()->editor(), "saf");
                 tap(live->scopePicker(), 1);
                 // The switch is resized to its hint so that rect().center() falls inside a
                 // laid-out control before the click.
                 live->loopbackSwitch()->resize(live->loopbackSwitch()->sizeHint());
                 QTest::mouseClick(live->loopbackSwitch(), Qt::LeftButton, {}, live->loopbackSwitch()->rect().center());
             }},
            {Screen::apps,
             [](QWidget* w) {
                 auto* apps = qobject_cast<AppsView*>(w);
                 type(apps->searchField()->editor(), "mail");
                 tap(apps->segments(), 4);
             }},
            {Screen::rules,
             [](QWidget* w) {
                 RuleTester* tester = qobject_cast<RulesView*>(w)->tester();
                 type(tester->hostField(), "mail.example.net");
                 type(tester->portField(), "443");
             }},
            {Screen::alerts, [](QWidget* w) { tap(qobject_cast<AlertsView*>(w)->segments(), 1); }},
            {Screen::history,
             [](QWidget* w) {
                 auto* history = qobject_cast<HistoryView*>(w);
                 // The first ChromeSegments found under the history view gets the tap.
                 tap(history->findChild<ChromeSegments*>(), 2);
                 type(history->searchField()->editor(), "example");
             }},
        };
    }

    // Returns the widget the window's area shows once the model's screen change has been flushed;
    // the tests compare these pointers to tell a kept screen from a rebuilt one.
    QWidget* show(MainWindow& window, Screen screen)
    {
        model.setScreen(screen);
        RefreshScheduler::flushAll();
        return window.area()->screenWidget();
    }
};

TEST_F(KeptScreensTest, ComingBackKeepsTheScreenButStartsItsViewStateAfresh)
{
    auto window = makeWindow();
    for (const Case& c : cases()) {
        SCOPED_TRACE(Screens::id(c.screen).toStdString());
        // Records the state a newly shown screen starts with, before any change, so it can be
        // compared after the return.
        QWidget* screen = show(*window, c.screen);
        const QVariantMap fresh = ScreenState::of(screen);
        c.change(screen);
        RefreshScheduler::flushAll();
        const QVariantMap changed = ScreenState::of(screen);
        // Guards the last check: if the change altered nothing, equality with the fresh state
        // after the return would prove nothing.
        ASSERT_NE(changed, fresh);

        // A look and a store change while it shows leave the state alone.
        look(noon, {{"Safari", "17.253.144.10", 100, 100}});
        addAlert(AlertKind::newApp, "Mail", "Mail is new");
        RefreshScheduler::flushAll();
        EXPECT_EQ(ScreenState::of(screen), changed);

        // Going away hides the screen widget rather than deleting it, which is why the same
        // pointer comes back below.
        show(*window, Screen::dashboard);
        EXPECT_TRUE(screen->isHidden());
        EXPECT_EQ(show(*window, c.screen), screen);
        EXPECT_EQ(ScreenState::of(screen), fresh);
        EXPECT_TRUE(screen->isVisible());
    }
}

TEST_F(KeptScreensTest, AHiddenScreenRefreshesOnlyWhenShownAgain)
{
    // The screens watch the shared monitor and model.
    NetMonitor& shared = NetMonitor::shared();
    // For the test's scope the shared monitor uses the fixture monitor's identify, and it is
    // restored afterwards.
    const TestSupport::Scoped identify(shared.identify, monitor.identify);
    auto window = makeWindow();
    // The look goes to the shared monitor because that is the one the window's screens watch.
    look(noon, {{"Safari", "17.253.144.10", 100, 100}}, {}, &shared);
    auto* live = qobject_cast<LiveView*>(show(*window, Screen::live));
    ASSERT_TRUE(live);
    EXPECT_EQ(liveTexts(live), "Safari");
    // The selection is the model's: it outlives the switch.
    ASSERT_FALSE(live->rows().isEmpty());
    // The selection is stored in the shared model, so the view only has to show it again on
    // return.
    AppModel::shared().setSelectedLive(live->rows().first()->connection().id);

    show(*window, Screen::dashboard);
    // A second look while Live is hidden: the first app's counts grow and a second app appears.
    look(noon + 3, {{"Safari", "17.253.144.10", 900, 400}, {"Mail", "17.42.251.41", 5000, 100}}, {}, &shared);
    RefreshScheduler::flushAll();
    EXPECT_EQ(liveTexts(live), "Safari") << "a hidden screen does no work per look";

    EXPECT_EQ(show(*window, Screen::live), live);
    // On return the view rebuilds from the monitor's current answer, so both flows are listed.
    EXPECT_EQ(liveTexts(live), "Mail,Safari");
    ASSERT_TRUE(live->detail());
    EXPECT_TRUE(live->detail()->isVisibleTo(live));
    // Both singletons outlive the test, so the selection and the session are cleared for the tests
    // after it.
    AppModel::shared().setSelectedLive(std::nullopt);
    shared.resetSession();
}

// Apps and History follow the looks only while shown: away, a look costs
// them nothing; back, Apps shows the store's figures at once and History
// nothing of its last visit until its answers come.
TEST_F(KeptScreensTest, AppsAndHistoryCatchUpWhenShownAgain)
{
    // The clock sits at noon + 60, after every look below, so History's queries that end at now
    // cover them.
    const auto clock = TestSupport::Scoped::clock(noon + 60);
    NetMonitor& shared = NetMonitor::shared();
    const TestSupport::Scoped identify(shared.identify, monitor.identify);
    auto window = makeWindow();
    look(noon, {{"Safari", "17.253.144.10", 100, 100}}, {}, &shared);
    auto* apps = qobject_cast<AppsView*>(show(*window, Screen::apps));
    ASSERT_TRUE(apps);
    QCoreApplication::processEvents();
    // Column 5 of the first app's row holds its totals; an empty string stands for no row at all.
    const auto totals = [apps] {
        const AppsRow* row = apps->row(app("Safari").key);
        return row ? row->texts()[5] : QString();
    };
    const QString before = totals();
    auto* history = qobject_cast<HistoryView*>(show(*window, Screen::history));
    ASSERT_TRUE(history);
    // Each flush can start another read, so the loop flushes and waits again until a flush leaves
    // History idle.
    for (RefreshScheduler::flushAll(); history->isReading(); RefreshScheduler::flushAll())
        ASSERT_TRUE(QTest::qWaitFor([history] { return !history->isReading(); }));
    ASSERT_EQ(history->table()->rowCount(), 1);

    show(*window, Screen::dashboard);
    EXPECT_FALSE(history->isFollowing()) << "out of sight it lets the store's writes go";
    // Three looks at noon + 3, + 6 and + 9; at n = 3 the first app reports 3000 bytes in and 300
    // out, and a second app is present in each.
    for (int n = 1; n <= 3; ++n) {
        look(noon + 3 * n, {{"Safari", "17.253.144.10", 1000 * n, 100 * n}, {"Mail", "17.42.251.41", 50, 5}}, {},
             &shared);
        RefreshScheduler::flushAll();
    }
    EXPECT_EQ(totals(), before) << "a hidden screen does no work per look";

    show(*window, Screen::apps);
    // The expected totals come from the store's record run through AppsFilter::totals, the same
    // figures the Apps row should show.
    const std::optional<AppRecord> safari = store->app(app("Safari").key);
    ASSERT_TRUE(safari);
    EXPECT_EQ(totals(), AppsFilter::totals(*safari));
    EXPECT_NE(totals(), before);
    // Both apps from the hidden looks are listed straight away.
    EXPECT_EQ(apps->listed().size(), 2);

    show(*window, Screen::history);
    // Before its answers come: nothing, and no claim that there is nothing.
    EXPECT_EQ(history->table()->rowCount(), 0);
    // The empty label stays hidden too, so a blank table is not read as an empty history.
    EXPECT_TRUE(history->table()->emptyLabel()->isHidden());
    EXPECT_FALSE(history->chart()->isGiven());
    EXPECT_FALSE(history->topApps()->isGiven());
    for (RefreshScheduler::flushAll(); history->isReading(); RefreshScheduler::flushAll())
        ASSERT_TRUE(QTest::qWaitFor([history] { return !history->isReading(); }));
    // The rows must equal the store's connections from midnight with no further filter, capped at
    // 3000.
    EXPECT_EQ(history->rows(), store->connections({}, TestSupport::midnight, std::nullopt, std::nullopt, 3000));
    EXPECT_EQ(history->table()->rowCount(), 2);
    // Top apps are queried from midnight to the clock's noon + 60, at most 8.
    EXPECT_EQ(history->topApps()->apps(), store->topApps(TestSupport::midnight, noon + 60, 8));
    shared.resetSession();
}

// Typing in Live's search field, a zoom step, typing on: the keys after the
// step go on into the field.
TEST_F(KeptScreensTest, AZoomStepKeepsTheKeyboardInTheFieldBeingTypedIn)
{
    // The zoom preference is 1.0 for this test and restored when it ends.
    const auto zoom = TestSupport::Scoped::pref(CVZoom::key, 1.0);
    model.setScreen(Screen::live);
    // The host gets a factory rather than a window, so it can build a new MainWindow at each zoom
    // change.
    CVZoomHost host([this] { return new MainWindow(model, monitor, store.get()); });
    host.resize(1400, 900);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    RefreshScheduler::flushAll();
    // Looked up anew each time, because a zoom step may replace the window and every screen in it.
    const auto live = [&host] {
        return qobject_cast<LiveView*>(qobject_cast<MainWindow*>(host.content())->area()->screenWidget());
    };
    live()->searchField()->editor()->setFocus();
    // Typed into whatever has focus, so the keys follow the focus as a user's would.
    QTest::keyClicks(QApplication::focusWidget(), "198.18");
    RefreshScheduler::flushAll();

    CVZoom::zoomIn();
    RefreshScheduler::flushAll();
    // Lets queued events such as a deferred focus restore run before focus is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), live()->searchField()->editor());
    QTest::keyClicks(QApplication::focusWidget(), ".0");
    RefreshScheduler::flushAll();
    EXPECT_EQ(live()->searchField()->text(), "198.18.0");
    // The filter's search follows the field, so the keys after the step reached the model as well.
    EXPECT_EQ(live()->filter().search, "198.18.0");
}

// The same from the program's start: its window opens on the Dashboard and
// keeps each screen opened since, and a zoom step builds only the shown one.
// Keys go to the window as the user's would, Ctrl+plus included.
TEST_F(KeptScreensTest, AZoomStepKeepsTheKeyboardInTheFieldHoweverTheScreenWasReached)
{
    const auto zoom = TestSupport::Scoped::pref(CVZoom::key, 1.0);
    // Returns the search editor of the three screens that have one, and null for any other screen.
    const auto searchOf = [](QWidget* screen) -> QLineEdit* {
        if (auto* live = qobject_cast<LiveView*>(screen))
            return live->searchField()->editor();
        if (auto* apps = qobject_cast<AppsView*>(screen))
            return apps->searchField()->editor();
        if (auto* history = qobject_cast<HistoryView*>(screen))
            return history->searchField()->editor();
        return nullptr;
    };
    // The screens gone to in turn with Ctrl+<number>; the last is typed in.
    const QList<QList<Screen>> ways{
        {Screen::live},
        {Screen::apps},
        {Screen::history},
        {Screen::live, Screen::apps, Screen::live},
        {Screen::history, Screen::apps},
    };
    AppModel& shared = AppModel::shared();
    // Puts the shared model back on the Dashboard however the test ends, including an ASSERT
    // leaving early.
    const auto atStart = qScopeGuard([&shared] { shared.setScreen(Screen::dashboard); });
    for (const QList<Screen>& way : ways) {
        QStringList names;
        for (Screen screen : way)
            names << Screens::id(screen);
        SCOPED_TRACE(names.join(u',').toStdString());
        // Each way starts at zoom 1.0 on the Dashboard, as a program start would, whatever the
        // previous way left.
        CVZoom::setValue(1.0);
        shared.setScreen(Screen::dashboard);
        PortmoorWindow window;
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWindow* keys = window.windowHandle();
        for (Screen screen : way) {
            // The Go menu's order: Ctrl+1 is the Dashboard.
            QTest::keyClick(keys, Qt::Key(Qt::Key_1 + int(screen)), Qt::ControlModifier);
            RefreshScheduler::flushAll();
        }
        // Evaluated on each call because the zoom step replaces the content and the field with it.
        const auto field = [&] { return searchOf(window.content()->area()->screenWidget()); };
        ASSERT_TRUE(field());
        QTest::mouseClick(field(), Qt::LeftButton);
        for (char c : QByteArrayLiteral("198.18"))
            QTest::keyClick(keys, c);
        RefreshScheduler::flushAll();
        ASSERT_EQ(field()->text(), "198.18");

        // A QPointer becomes null when its widget is destroyed; that is how the next assertion
        // sees the rebuild.
        const QPointer<QLineEdit> before = field();
        QTest::keyClick(keys, Qt::Key_Plus, Qt::ControlModifier);
        RefreshScheduler::flushAll();
        QCoreApplication::processEvents();
        ASSERT_FALSE(before) << "the zoom step builds the content anew";
        for (char c : QByteArrayLiteral(".0"))
            QTest::keyClick(keys, c);
        RefreshScheduler::flushAll();
        EXPECT_EQ(field()->text(), "198.18.0");
        EXPECT_TRUE(field()->hasFocus());
        // One Ctrl+plus step from 1.0 gives 1.15.
        EXPECT_DOUBLE_EQ(CVZoom::value(), 1.15);
    }
}

// Sixty learned apps make the Apps list tall enough to scroll past 100; changed() tells the
// screens the store moved.
TEST_F(KeptScreensTest, ScrollingStartsAtTheTopOnReturn)
{
    for (int i = 0; i < 60; ++i)
        store->insertApp(
            {QStringLiteral("com.example.app%1").arg(i), QStringLiteral("App %1").arg(i), {}, std::nullopt, false},
            AppStatus::learned, noon);
    store->changed();
    auto window = makeWindow();
    QWidget* apps = show(*window, Screen::apps);
    // Posted layout events run first so the scroll bar's maximum reflects the full list.
    QCoreApplication::sendPostedEvents();
    QScrollBar* bar = apps->findChild<QAbstractScrollArea*>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(100);
    show(*window, Screen::dashboard);
    show(*window, Screen::apps);
    // The same bar object is read, since the screen is kept, and a return sets it back to 0.
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(KeptScreensTest, AZoomChangeKeepsTheShownScreensState)
{
    const auto zoom = TestSupport::Scoped::pref(CVZoom::key, 1.0);
    for (int i = 0; i < 60; ++i)
        store->insertApp(
            {QStringLiteral("com.example.app%1").arg(i), QStringLiteral("App %1").arg(i), {}, std::nullopt, false},
            AppStatus::learned, noon);
    store->changed();
    look(noon, {{"Safari", "17.253.144.10", 100, 100}});
    // For each screen: build at zoom 1.0, change its state, zoom to 1.3, then compare the rebuilt
    // screen's state with the old one.
    for (const Case& c : cases()) {
        SCOPED_TRACE(Screens::id(c.screen).toStdString());
        CVZoom::setValue(1.0);
        model.setScreen(c.screen);
        CVZoomHost host([this] { return new MainWindow(model, monitor, store.get()); });
        host.resize(1400, 900);
        host.show();
        RefreshScheduler::flushAll();
        auto* before = qobject_cast<MainWindow*>(host.content());
        QPointer<QWidget> screen = before->area()->screenWidget();
        c.change(screen);
        RefreshScheduler::flushAll();
        QVariantMap kept = ScreenState::of(screen);

        CVZoom::setValue(1.3);
        RefreshScheduler::flushAll();
        EXPECT_FALSE(screen) << "the content is built anew at the new scale";
        auto* after = qobject_cast<MainWindow*>(host.content());
        ASSERT_TRUE(after);
        QVariantMap now = ScreenState::of(after->area()->screenWidget());
        // Scroll positions scale with the zoom, so they are left out here and checked in
        // proportion below.
        kept.remove(QStringLiteral("scroll"));
        now.remove(QStringLiteral("scroll"));
        EXPECT_EQ(now, kept);
    }

    // Scrolled lists keep their place, in proportion to the new scale.
    CVZoom::setValue(1.0);
    model.setScreen(Screen::apps);
    CVZoomHost host([this] { return new MainWindow(model, monitor, store.get()); });
    host.resize(1400, 900);
    host.show();
    RefreshScheduler::flushAll();
    QCoreApplication::sendPostedEvents();
    auto* list = qobject_cast<MainWindow*>(host.content())->area()->screenWidget()->findChild<QAbstractScrollArea*>();
    list->verticalScrollBar()->setValue(100);
    // From 1.0 to 1.5 the position 100 should become 100 × 1.5 = 150.
    CVZoom::setValue(1.5);
    RefreshScheduler::flushAll();
    list = qobject_cast<MainWindow*>(host.content())->area()->screenWidget()->findChild<QAbstractScrollArea*>();
    // Waited for because the position may be applied after the new list has laid out.
    EXPECT_TRUE(QTest::qWaitFor([list] { return list->verticalScrollBar()->value() == 150; }))
        << list->verticalScrollBar()->value();
}

// A theme change builds the content anew with fresh view state, zoom or not.
TEST_F(KeptScreensTest, AThemeChangeStartsTheViewStateAfresh)
{
    // Theme root outside zoom host outside window, so a theme change rebuilds everything below it.
    const auto theme = TestSupport::Scoped::pref(CRVNThemes::key, CRVNThemes::defaultID());
    model.setScreen(Screen::live);
    CRVNThemeRoot root([this] {
        return new CVZoomHost([this] { return new MainWindow(model, monitor, store.get()); });
    });
    root.resize(1400, 900);
    root.show();
    RefreshScheduler::flushAll();
    const auto shown = [&root] {
        auto* host = qobject_cast<CVZoomHost*>(root.content());
        return qobject_cast<LiveView*>(qobject_cast<MainWindow*>(host->content())->area()->screenWidget());
    };
    type(shown()->searchField()->editor(), "saf");
    ASSERT_EQ(shown()->filter().search, "saf");
    CRVNThemes::setCurrentID("rose-gold");
    RefreshScheduler::flushAll();
    // The rebuilt Live screen's search is empty again, unlike after a zoom step.
    EXPECT_EQ(shown()->filter().search, "");
}
