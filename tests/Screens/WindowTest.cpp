/*
 * Drives the main window through the WindowTest fixture, covering the sidebar rows, header, help
 * button, toast card, message banner, rule editor sheet and a window with no store, then two shape
 * checks. Most tests change the model or the store and then call RefreshScheduler::flushAll, so
 * that queued refreshes have reached the widgets before anything is read from them. click()
 * follows each mouse click with the same flush, and buttonTitled() finds a toast's button by its
 * visible text. Screens and sidebar rows are looked up by int(Screen), so these tests depend on
 * the rows following the enum's order.
 */
#include "WindowFixture.h"

#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/ElidedText.h"
#include "Kit/Help.h"
#include "Look/VellHelp.h"
#include "Screens/AlertToast.h"
#include "Screens/MessageBanner.h"
#include "Screens/ScreenHeader.h"
#include "Screens/ScreenViews.h"
#include "Screens/Sidebar.h"
#include "Screens/VellShape.h"
#include "Store/Fmt.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    // Flushing straight after the click lets the caller assert on the new state without waiting.
    RefreshScheduler::flushAll();
}

CVChromeButton* buttonTitled(AlertToast* toast, const QString& title)
{
    for (CVChromeButton* b : toast->buttons())
        if (b->text() == title)
            return b;
    // Null when no button on the toast carries that title.
    return nullptr;
}

} // namespace

TEST_F(WindowTest, ClickingARowSwitchesScreenTitleAndSelection)
{
    auto window = makeWindow();
    for (SidebarRow* row : window->sidebar()->rows()) {
        const Screen screen = row->screen();
        click(row);
        EXPECT_EQ(model.screen(), screen);
        EXPECT_EQ(window->header()->title(), Screens::title(screen));
        EXPECT_EQ(window->header()->symbol(), Screens::symbol(screen));
        EXPECT_EQ(window->area()->screen(), screen);
        int selected = 0;
        // Counting the selected rows across the whole sidebar proves that the click also cleared
        // the previous selection, leaving exactly one row selected.
        for (SidebarRow* other : window->sidebar()->rows())
            selected += other->isSelected();
        EXPECT_EQ(selected, 1);
        EXPECT_TRUE(row->isSelected());
    }
}

TEST_F(WindowTest, SwitchingKeepsTheScreenAndPublishingNeverReplacesIt)
{
    auto window = makeWindow();
    // The QPointer becomes null if the screen widget is deleted, so the later ASSERTs show that
    // the same widget was kept rather than rebuilt.
    QPointer<QWidget> screen = window->area()->screenWidget();
    ASSERT_TRUE(screen);
    // What the user typed lives in the screen's widgets.
    auto* typed = new QLineEdit(screen);
    QTest::keyClicks(typed, "filter text");
    auto* scroll = new QScrollArea(screen);
    auto* tall = new QWidget;
    tall->setMinimumSize(200, 3000);
    scroll->setWidget(tall);
    scroll->resize(200, 200);
    // The 3000-point-tall content in a 200-point view leaves room for the offset of 700.
    scroll->verticalScrollBar()->setValue(700);

    look(noon, {{"Safari", "17.253.144.10", 100, 100}});
    // A second look three seconds later raises the byte counts and reports a problem, so the
    // header, the rates and the problem text all change while this screen is shown.
    look(noon + 3, {{"Safari", "17.253.144.10", 900, 400}}, {"a problem"});
    addAlert(AlertKind::newApp, "Mail", "Mail is new");
    model.setMessage(QStringLiteral("Something happened."));
    ASSERT_FALSE(store->alerts(1).isEmpty());
    model.setToast(store->alerts(1).first());
    model.setScreen(Screen::dashboard);
    RefreshScheduler::flushAll();
    // Even after the looks, the alert, the message, the toast and setting the screen again, the
    // same widget is shown and the typed text and scroll offset are unchanged.
    EXPECT_EQ(window->area()->screenWidget(), screen.data());
    EXPECT_EQ(typed->text(), "filter text");
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 700);

    // A switch keeps the screen out of sight; coming back shows the same one,
    // scrolled back to the top.
    model.setScreen(Screen::live);
    RefreshScheduler::flushAll();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isHidden());
    EXPECT_NE(window->area()->screenWidget(), screen.data());
    model.setScreen(Screen::dashboard);
    RefreshScheduler::flushAll();
    EXPECT_EQ(window->area()->screenWidget(), screen.data());
    // After the round trip the scroll offset of 700 is back to 0, while the widget itself is still
    // the same one.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(WindowTest, HeaderFollowsTheLastLook)
{
    auto window = makeWindow();
    // Before the first look only Help shows.
    EXPECT_EQ(window->header()->updateText(), "");
    EXPECT_EQ(window->header()->problemText(), "");
    // Of the two problem lines, only the last one appears in the header.
    look(noon, {}, {"short line 3", "nettop failed: no such tool"});
    RefreshScheduler::flushAll();
    EXPECT_EQ(window->header()->problemText(), "nettop failed: no such tool");
    EXPECT_EQ(window->header()->updateText(), "Updated " + Fmt::time(noon));
}

TEST_F(WindowTest, HelpOpensTheShownScreensPage)
{
    auto window = makeWindow();
    QStringList opened;
    // The help opener is global, so the real one is saved here and put back before the checks.
    const CRVNHelp::Opener saved = CRVNHelp::opener;
    CRVNHelp::opener = [&](const std::optional<QString>& topic) { opened << topic.value_or("<none>"); };
    click(window->header()->helpButton());
    model.setScreen(Screen::settings);
    click(window->header()->helpButton());
    CRVNHelp::opener = saved;
    // The first click happens on the screen shown at start and opens "screen-vell"; the second
    // happens after switching to Settings.
    EXPECT_EQ(opened, (QStringList{"screen-vell", "screen-settings"}));
}

TEST_F(WindowTest, HelpTopicsPerScreen)
{
    // The list is indexed by int(screen), so its order must follow the Screen enum's values.
    const QStringList expected{"screen-vell",     "screen-live",     "screen-apps",
                               "screen-rules",    "screen-alerts",   "screen-history",
                               "screen-security", "screen-firewall", "screen-settings"};
    for (Screen screen : Screens::allCases) {
        EXPECT_EQ(ScreenHeader::helpTopic(screen), expected[int(screen)]);
        bool found = false;
        // Each screen's topic must also exist among the user-facing help pages.
        for (const CRVNHelpTopic& page : VellHelp::userTopics())
            found |= page.id == expected[int(screen)];
        EXPECT_TRUE(found) << expected[int(screen)].toStdString();
    }
}

TEST_F(WindowTest, SidebarPillStatusAndRates)
{
    auto window = makeWindow();
    Sidebar* sidebar = window->sidebar();
    SidebarRow* alertsRow = sidebar->rows()[int(Screen::alerts)];
    EXPECT_FALSE(alertsRow->pill()->isVisibleTo(alertsRow));
    // Only the Alerts row has a pill at all; the other rows return null.
    for (SidebarRow* row : sidebar->rows())
        EXPECT_EQ(row->pill() != nullptr, row->screen() == Screen::alerts);

    addAlert(AlertKind::newApp, "Mail", "Mail is new");
    RefreshScheduler::flushAll();
    EXPECT_TRUE(alertsRow->pill()->isVisibleTo(alertsRow));
    EXPECT_EQ(alertsRow->pill()->text(), "1");
    // A recursive counter from 1 to 1499 inserts that many open alerts in one statement, bringing
    // the open count to 1500 with the one added above. changed() is called by hand because this
    // raw SQL does not go through addAlert.
    store->db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1499) "
                                    "INSERT INTO alerts(time, kind, app_key, app_name, title, detail, remote, status) "
                                    "SELECT 0, 'info', 'k', 'K', 't', '', '', 'open' FROM n"));
    store->changed();
    RefreshScheduler::flushAll();
    // The pill shows the full count of 1500 and does not cap it.
    EXPECT_EQ(alertsRow->pill()->text(), "1500");

    // The monitor has not been started yet, so the sidebar reads paused with zero rates.
    EXPECT_EQ(sidebar->statusText(), "Monitoring paused");
    EXPECT_EQ(sidebar->rateText(), QString::fromUtf8("↓ 0 bytes/s   ↑ 0 bytes/s"));
    // Between these two looks, 2 seconds apart, bytes in rise from 1000 to 5000 and bytes out from
    // 1000 to 2000. That gives 2000 bytes/s in, shown as "2 KB/s", and 500 bytes/s out.
    look(noon, {{"Safari", "17.253.144.10", 1000, 1000}});
    look(noon + 2, {{"Safari", "17.253.144.10", 5000, 2000}});
    // The provider returns an empty snapshot, so starting the monitor needs no real capture; the
    // rates still come from the two looks above.
    monitor.snapshotProvider = [] { return NetSnapshot(noon + 4); };
    monitor.start();
    RefreshScheduler::flushAll();
    EXPECT_EQ(sidebar->statusText(), "Monitoring");
    EXPECT_EQ(sidebar->rateText(), QString::fromUtf8("↓ 2 KB/s   ↑ 500 bytes/s"));
    monitor.stop();
    // Waiting until the monitor is no longer busy keeps any pending look from still running when
    // the fixture destroys it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !monitor.busy(); }, 30000));
}

TEST_F(WindowTest, ToastButtonsFollowTheAlertKind)
{
    struct Case {
        AlertKind kind;
        QStringList buttons;
        QString symbol;
    };
    // Only a new-app alert offers choices, and its first button is prominent; every other kind
    // gets a single Show Alerts button and the bell symbol.
    const QList<Case> cases{
        {AlertKind::newApp, {"Allow", "Mark Suspicious", "Show Alerts"}, "sparkles"},
        {AlertKind::suspicious, {"Show Alerts"}, "bell.badge.fill"},
        {AlertKind::blockPending, {"Show Alerts"}, "bell.badge.fill"},
        {AlertKind::rule, {"Show Alerts"}, "bell.badge.fill"},
        {AlertKind::info, {"Show Alerts"}, "bell.badge.fill"},
    };
    for (const Case& c : cases) {
        VellAlert alert;
        alert.kind = c.kind;
        AlertToast toast(alert, model);
        QStringList titles;
        for (CVChromeButton* b : toast.buttons())
            titles << b->text();
        ASSERT_EQ(titles, c.buttons);
        ASSERT_FALSE(titles.isEmpty());
        EXPECT_EQ(toast.buttons().first()->isProminent(), c.kind == AlertKind::newApp);
        EXPECT_EQ(AlertToast::symbolFor(c.kind), c.symbol);
    }

    VellAlert alert;
    alert.detail = "Its detail";
    // Without a remote, the second line is the detail alone; once a remote is set it becomes
    // "Reached " plus the remote, with the markup passed through as it is.
    EXPECT_EQ(AlertToast::secondLine(alert), "Its detail");
    alert.remote = "<b>example.com</b>";
    EXPECT_EQ(AlertToast::secondLine(alert), "Reached <b>example.com</b>");
}

TEST_F(WindowTest, ToastFloatsTopRightAndItsButtonsAct)
{
    auto window = makeWindow();
    const VellAlert first = addAlert(AlertKind::newApp, "Mail", "Mail is new", "imap.example.com");
    model.setToast(first);
    RefreshScheduler::flushAll();
    AlertToast* toast = window->area()->toast();
    ASSERT_TRUE(toast);
    // The card is 420 wide, and its top-right corner sits on the content area's top-right corner.
    EXPECT_EQ(toast->width(), 420);
    EXPECT_EQ(toast->geometry().topRight(), window->area()->rect().topRight());

    // A later alert replaces the card; closing it leaves the alert open.
    const VellAlert second = addAlert(AlertKind::suspicious, "Helper", "Helper connected");
    model.setToast(second);
    RefreshScheduler::flushAll();
    ASSERT_TRUE(window->area()->toast());
    EXPECT_EQ(window->area()->toast()->alert().id, second.id);
    click(window->area()->toast()->closeButton());
    EXPECT_EQ(model.toast(), std::nullopt);
    EXPECT_FALSE(window->area()->toast());
    // Closing only clears the card: both alerts still count as open.
    EXPECT_EQ(store->openAlertCount(), 2);

    // "Show Alerts" switches to the Alerts screen and clears the card.
    model.setToast(second);
    RefreshScheduler::flushAll();
    click(buttonTitled(window->area()->toast(), "Show Alerts"));
    EXPECT_EQ(model.screen(), Screen::alerts);
    EXPECT_EQ(model.toast(), std::nullopt);
    EXPECT_FALSE(window->area()->toast());
    EXPECT_EQ(window->header()->title(), "Alerts");

    // "Allow" decides about the app and says so in the banner.
    model.setToast(first);
    RefreshScheduler::flushAll();
    click(buttonTitled(window->area()->toast(), "Allow"));
    EXPECT_EQ(model.toast(), std::nullopt);
    // Allow resolves Mail's alert only, so the Helper alert keeps the open count at 1.
    EXPECT_EQ(store->openAlertCount(), 1);
    EXPECT_TRUE(window->banner()->isVisibleTo(window.get()));
    EXPECT_EQ(window->banner()->text(), "Mail is allowed. You won't be alerted about it again.");
}

TEST_F(WindowTest, BannerShowsThreeLinesAtMostAndCloses)
{
    auto window = makeWindow();
    EXPECT_FALSE(window->banner()->isVisibleTo(window.get()));
    QStringList lines;
    for (int i = 1; i <= 6; ++i)
        lines << QString("Line %1 of a message.").arg(i);
    model.setMessage(lines.join(u'\n'));
    RefreshScheduler::flushAll();
    ASSERT_TRUE(window->banner()->isVisibleTo(window.get()));
    // Delivering the posted layout requests first gives the text view its final width before its
    // lines are measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Six lines are cut to three at the view's width, and the third ends with an ellipsis to show
    // that text was dropped.
    const QStringList shown = window->banner()->textView()->lines(window->banner()->textView()->width());
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], "Line 1 of a message.");
    EXPECT_TRUE(shown[2].endsWith(QString::fromUtf8("…")));
    EXPECT_TRUE(window->banner()->closeButton()->isVisibleTo(window.get()));

    click(window->banner()->closeButton());
    EXPECT_EQ(model.message(), std::nullopt);
    EXPECT_FALSE(window->banner()->isVisibleTo(window.get()));
    // Closing the banner does not block later messages: a new one shows it again.
    model.setMessage(QStringLiteral("Again."));
    RefreshScheduler::flushAll();
    EXPECT_TRUE(window->banner()->isVisibleTo(window.get()));
}

TEST_F(WindowTest, WithoutAStoreTheWindowOpensAndStaysInert)
{
    // Both the shared store and the window's own store are null here, so no part of the window can
    // reach a database.
    VellStore::setShared(nullptr);
    model.setMessage(QStringLiteral("No database."));
    MainWindow window(model, monitor, nullptr);
    RefreshScheduler::flushAll();
    EXPECT_TRUE(window.banner()->isVisibleTo(&window));
    EXPECT_FALSE(window.sidebar()->rows()[int(Screen::alerts)]->pill()->isVisibleTo(&window));
    for (Screen screen : Screens::allCases) {
        model.setScreen(screen);
        RefreshScheduler::flushAll();
        // Screens that show stored data say there is none; the others are built.
        QWidget* shown = window.area()->screenWidget();
        ASSERT_TRUE(shown);
        auto* notice = qobject_cast<ScreenNotice*>(shown);
        // A screen is a "No database is open" notice exactly when ScreenViews::needsStore says it
        // shows stored data.
        EXPECT_EQ(notice && notice->text().startsWith("No database is open"), ScreenViews::needsStore(screen));
    }
}

TEST_F(WindowTest, RuleEditorOpensAsAWindowModalSheet)
{
    auto window = makeWindow();
    EXPECT_FALSE(window->sheet());
    Rule rule;
    // Starting a new rule in the model is enough for the window to open the editor sheet at the
    // next flush.
    model.newRule(rule);
    RefreshScheduler::flushAll();
    QPointer<QDialog> sheet = window->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->width(), 640);

    // A toast and a message still reach the window behind the sheet.
    model.setMessage(QStringLiteral("Behind the sheet."));
    model.setToast(addAlert(AlertKind::newApp, "Mail", "Mail is new"));
    RefreshScheduler::flushAll();
    EXPECT_TRUE(window->banner()->isVisibleTo(window.get()));
    EXPECT_TRUE(window->area()->toast());

    // Dismissing the sheet ends the editing.
    sheet->reject();
    // Rejecting the sheet clears the model's editing rule at once, but the dialog object goes away
    // only after events run, hence the wait on the QPointer.
    EXPECT_EQ(model.editingRule(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 30000));
    EXPECT_FALSE(sheet);

    // The model closing the editor closes the sheet.
    model.newRule(rule);
    RefreshScheduler::flushAll();
    sheet = window->sheet();
    ASSERT_TRUE(sheet);
    // Closing from the model side removes the sheet without any user action on the dialog.
    model.setEditingRule(std::nullopt);
    RefreshScheduler::flushAll();
    EXPECT_FALSE(window->sheet());
}

TEST(VellShape, OutlineFollowsItsControlPointsInsideTheInset)
{
    struct Case {
        double inset;
        QRectF expectedBounds;
    };
    // An inset of 10 shrinks the 100 by 100 square to an 80 by 80 one at (10, 10).
    for (const Case& c : {Case{0, QRectF(0, 0, 100, 100)}, Case{10, QRectF(10, 10, 80, 80)}}) {
        const QPainterPath path = VellShape{c.inset}.path(QRectF(0, 0, 100, 100));
        const double w = c.expectedBounds.width();
        const QPointF o = c.expectedBounds.topLeft();
        // One move to the top centre plus four cubic curves of three elements each gives 13
        // elements; elements 3, 6, 9 and 12 are the curve ends.
        ASSERT_EQ(path.elementCount(), 1 + 4 * 3);
        EXPECT_EQ(QPointF(path.elementAt(0)), o + QPointF(0.5 * w, 0));
        // The end points of the four curves: shoulder, bottom, shoulder, top.
        EXPECT_EQ(QPointF(path.elementAt(3)), o + QPointF(w, 0.18 * w));
        EXPECT_EQ(QPointF(path.elementAt(6)), o + QPointF(0.5 * w, w));
        EXPECT_EQ(QPointF(path.elementAt(9)), o + QPointF(0, 0.18 * w));
        EXPECT_EQ(QPointF(path.elementAt(12)), o + QPointF(0.5 * w, 0));
        EXPECT_EQ(path.boundingRect(), c.expectedBounds);
    }
    // Insets add up: insetBy(3) on an inset of 4 gives 7.
    EXPECT_EQ(VellShape{4}.insetBy(3).inset, 7);
}

TEST(VellEmblem, ScalesWithItsSizeButNotItsShadow)
{
    const VellEmblem big(44), small(34);
    // A size difference of 44 − 34 = 10 shows up unchanged in the width hints, so whatever margin
    // the shadow adds stays the same at both sizes.
    EXPECT_EQ(big.sizeHint().width() - small.sizeHint().width(), 10);
}
