/*
 * Tests the live connections screen, its connection detail pane and the listening panel through
 * the MonitoringTest fixture. The fixture's look() hands the monitor a snapshot at a given time,
 * and rates come from the difference between two looks, so several tests take two. The shared
 * model holds the selected connection and any rule being edited; views react through
 * RefreshScheduler, so each check follows a flush. drawnIDs gives the row widgets that exist,
 * which in a long list are only those near the view, while listedIDs gives every connection the
 * list holds.
 */
#include "MonitoringFixture.h"

#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Refresh.h"
#include "Kit/SearchField.h"
#include "Look/ChromeSegments.h"
#include "Look/PanelTitle.h"
#include "Look/ScrollIf.h"
#include "Platform/Settings.h"
#include "Screens/ConnectionDetail.h"
#include "Screens/ListeningPanel.h"
#include "Screens/LiveFilter.h"
#include "Screens/LiveView.h"
#include "Screens/RowTable.h"
#include "WindowedList.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

void click(QWidget* w)
{
    // Clicks the middle of the widget, as a user's click would land.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

QStringList drawnIDs(const LiveView& view)
{
    QStringList ids;
    for (const LiveRow* row : view.rows())
        ids << row->connection().id;
    return ids;
}

// The connections the list holds, scrolled into view or not.
QStringList listedIDs(const LiveView& view)
{
    QStringList ids;
    for (const LiveConnection& conn : view.listed())
        ids << conn.id;
    return ids;
}

} // namespace

TEST_F(MonitoringTest, PauseStopsAndResumeStartsMonitoringAndBothAreRemembered)
{
    // An empty snapshot provider means start() runs a look without reading any real connections.
    monitor.snapshotProvider = [] { return NetSnapshot(0); };
    monitor.start();
    LiveView view(model, monitor);
    EXPECT_EQ(view.pauseButton()->text(), "Pause");

    view.pauseButton()->click();
    EXPECT_FALSE(monitor.running());
    // Pausing writes false to the monitor preference at once; the button label waits for the
    // flush.
    EXPECT_EQ(Settings::shared().value(VellPrefs::monitorKey), QVariant(false));
    EXPECT_FALSE(VellPrefs::monitorOn());
    RefreshScheduler::flushAll();
    EXPECT_EQ(view.pauseButton()->text(), "Resume");

    view.pauseButton()->click();
    EXPECT_TRUE(monitor.running());
    EXPECT_TRUE(VellPrefs::monitorOn());
    RefreshScheduler::flushAll();
    EXPECT_EQ(view.pauseButton()->text(), "Pause");
    monitor.stop();
    // Let the look that start() began hand back before the monitor goes.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !monitor.busy(); }, 30000));
}

TEST_F(MonitoringTest, EmptyTableSaysWhetherALookWasTaken)
{
    LiveView view(model, monitor);
    EXPECT_FALSE(view.table()->emptyLabel()->isHidden());
    // Before any look the label says the list is being read, and after a look with no flows that
    // nothing matches.
    EXPECT_EQ(view.table()->emptyLabel()->text(), "Reading the connection list…");
    look(now, {});
    RefreshScheduler::flushAll();
    EXPECT_EQ(view.table()->emptyLabel()->text(), "No connections match.");
    look(now + 3, {flow("Mail", "17.57.146.20", 993, NetProto::tcp, 10, 10)});
    RefreshScheduler::flushAll();
    EXPECT_TRUE(view.table()->emptyLabel()->isHidden());
    EXPECT_EQ(view.rows().size(), 1);
}

TEST_F(MonitoringTest, ClickSelectsAndThePaneCloseClears)
{
    scenario();
    LiveView view(model, monitor);
    view.resize(1200, 800);
    const QString mail = liveID("Mail", "17.57.146.20");
    EXPECT_FALSE(view.detail());

    LiveRow* row = view.row(mail);
    ASSERT_TRUE(row);
    click(row);
    // The click selects in the model at once; the row and the pane show it only after the flush.
    EXPECT_EQ(model.selectedLive(), mail);
    RefreshScheduler::flushAll();
    EXPECT_TRUE(row->isSelected());
    ASSERT_TRUE(view.detail());
    EXPECT_TRUE(view.detail()->isVisibleTo(&view));
    EXPECT_EQ(view.detail()->connection().id, mail);
    // Clicking the selected row keeps it selected.
    click(row);
    EXPECT_EQ(model.selectedLive(), mail);

    // The pane's close button clears the model's selection, which deselects the row and hides the
    // pane.
    click(view.detail()->closeButton());
    EXPECT_EQ(model.selectedLive(), std::nullopt);
    RefreshScheduler::flushAll();
    EXPECT_FALSE(row->isSelected());
    EXPECT_FALSE(view.detail()->isVisibleTo(&view));
}

TEST_F(MonitoringTest, PaneFollowsTheFilterWhileTheSelectionStays)
{
    scenario();
    LiveView view(model, monitor);
    const QString finder = liveID("Finder", "192.168.1.40");
    model.setSelectedLive(finder);
    RefreshScheduler::flushAll();
    EXPECT_TRUE(view.detail()->isVisibleTo(&view));
    view.searchField()->setText("zoom");
    RefreshScheduler::flushAll();
    EXPECT_EQ(drawnIDs(view), QStringList({liveID("Zoom", "170.114.10.85")}));
    // When the filter hides the selected connection the pane hides, yet the model keeps the
    // selection, so clearing the search brings the pane back.
    EXPECT_FALSE(view.detail()->isVisibleTo(&view));
    EXPECT_EQ(model.selectedLive(), finder);
    view.searchField()->setText("");
    RefreshScheduler::flushAll();
    EXPECT_TRUE(view.detail()->isVisibleTo(&view));
}

TEST_F(MonitoringTest, AtMost400RowsAndASelectionBeyondThemKeepsItsPane)
{
    QList<FlowSample> flows;
    // Addresses run 20.0.(i / 250).(i % 250 + 1); i = 430 gives 430 / 250 = 1 and 430 % 250 + 1 =
    // 181, the id used below.
    for (int i = 0; i < 450; ++i)
        flows.append(flow(QStringLiteral("App%1").arg(i), QStringLiteral("20.0.%1.%2").arg(i / 250).arg(i % 250 + 1),
                          443, NetProto::tcp, 0, 0));
    // The first look at zero bytes is a baseline; the second gives each flow a rate, falling by
    // 100 per index.
    look(now - 3, flows);
    for (int i = 0; i < 450; ++i)
        flows[i].bytesIn = 100000 - 100 * i; // App0 busiest
    look(now, flows);
    LiveView view(model, monitor);
    // The list keeps the 400 busiest of 450, so the last listed is index 399.
    ASSERT_EQ(view.listed().size(), 400);
    EXPECT_EQ(view.listed().last().app.name, "App399");

    const QString deep = liveID("App430", "20.0.1.181");
    // The selected connection is beyond the 400, so no row exists for it, yet the pane still shows
    // it.
    EXPECT_FALSE(view.row(deep));
    model.setSelectedLive(deep);
    RefreshScheduler::flushAll();
    ASSERT_TRUE(view.detail());
    EXPECT_TRUE(view.detail()->isVisibleTo(&view));
    EXPECT_EQ(view.detail()->connection().id, deep);
}

TEST_F(MonitoringTest, ALookUpdatesRowsInPlaceAndKeepsWhatTheUserDid)
{
    scenario();
    LiveView view(model, monitor);
    view.resize(1200, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    const QString safari = liveID("Safari", "151.101.1.140");
    const QString timed = liveID("timed", "17.253.14.125");
    LiveRow* row = view.row(safari);
    // Column 4 holds the rate, which the next look's extra 900000 bytes in must change.
    const QString rateBefore = row->texts()[4];

    view.searchField()->editor()->setFocus();
    QTest::keyClicks(view.searchField()->editor(), "1");
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.table()->scroller()->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Scrolled and selected after typing, so the look must keep the text, focus, position and
    // selection together.
    bar->setValue(40);
    const int scrolled = bar->value();
    model.setSelectedLive(safari);

    // The next look: other rates, one flow gone, a new one.
    QList<FlowSample> flows;
    for (const LiveConnection& c : monitor.live()) {
        if (c.flow.process == u"timed")
            continue;
        FlowSample f = c.flow;
        f.bytesIn += 900000;
        flows.append(f);
    }
    flows.append(flow("Maps", "17.1.2.3", 443, NetProto::tcp, 0, 0));
    look(now + 3, flows);
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();

    // The same row object after the look shows rows are updated in place rather than rebuilt.
    EXPECT_EQ(view.row(safari), row);
    EXPECT_NE(row->texts()[4], rateBefore);
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(view.searchField()->text(), "1");
    EXPECT_TRUE(view.searchField()->editor()->hasFocus());
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_FALSE(view.row(timed));
    EXPECT_FALSE(listedIDs(view).contains(timed));
    EXPECT_TRUE(listedIDs(view).contains(liveID("Maps", "17.1.2.3")));
}

TEST_F(MonitoringTest, DetailPaneOwnerStatesThroughTheModel)
{
    scenario();
    // Mail's server has an owner saved in the store: shown at once.
    ConnectionDetail known(monitor.live()[0], model);
    known.setConnection(*std::find_if(monitor.live().cbegin(), monitor.live().cend(),
                                      [](const LiveConnection& c) { return c.flow.process == u"Mail"; }));
    EXPECT_FALSE(known.ownerFact()->isHidden());
    EXPECT_TRUE(known.ownerButton()->isHidden());
    EXPECT_TRUE(known.ownerFact()->value().startsWith("Example Mail Provider · US\nNetwork EXAMPLE-NET-17"));

    const LiveConnection slack = *std::find_if(monitor.live().cbegin(), monitor.live().cend(),
                                               [](const LiveConnection& c) { return c.flow.process == u"Slack"; });
    ConnectionDetail pane(slack, model);
    // Names the owner parts shown, in a fixed order; "buttonerror" means the button and the error
    // are visible and the rest hidden.
    const auto form = [&] {
        return QStringList{pane.ownerFact()->isHidden() ? "" : "owner", pane.askingText()->isHidden() ? "" : "asking",
                           pane.ownerButton()->isHidden() ? "" : "button", pane.ownerError()->isHidden() ? "" : "error"}
            .join("")
            .toStdString();
    };
    EXPECT_EQ(form(), "button");
    // The fixture records owner lookups in ownerRequests; an empty list means opening the pane
    // asked nothing.
    EXPECT_TRUE(ownerRequests.isEmpty()); // never asked by the pane itself

    pane.ownerButton()->click();
    EXPECT_EQ(ownerRequests, QStringList({"3.120.4.10"}));
    RefreshScheduler::flushAll();
    EXPECT_EQ(form(), "asking");

    ASSERT_FALSE(pendingOwners.isEmpty());
    // Answers the pending lookup with a timeout failure; the pane shows the button again with the
    // failure's message.
    pendingOwners.takeFirst()(NetworkFailure{QNetworkReply::TimeoutError, "Operation timed out"});
    RefreshScheduler::flushAll();
    EXPECT_EQ(form(), "buttonerror");
    EXPECT_EQ(pane.ownerError()->text(), "Operation timed out");

    // Another try: the error goes while the registry is asked again.
    pane.ownerButton()->click();
    RefreshScheduler::flushAll();
    EXPECT_EQ(form(), "asking");
    OwnerInfo owner;
    owner.org = "Example Cloud";
    owner.name = "EC-NET";
    owner.start = "3.0.0.0";
    owner.end = "3.127.255.255";
    owner.registry = "rdap.arin.net";
    ASSERT_FALSE(pendingOwners.isEmpty());
    pendingOwners.takeFirst()(owner);
    RefreshScheduler::flushAll();
    EXPECT_EQ(form(), "owner");
    // The owner text is organisation, network name with its address range, and the registry it
    // came from, one per line.
    EXPECT_EQ(pane.ownerFact()->value(),
              "Example Cloud\nNetwork EC-NET (3.0.0.0 – 3.127.255.255)\nSource: rdap.arin.net");

    // Not an internet address: no owner section at all.
    const LiveConnection finder = *std::find_if(monitor.live().cbegin(), monitor.live().cend(),
                                                [](const LiveConnection& c) { return c.flow.process == u"Finder"; });
    // A local-network address has no owner section: every part and the divider are hidden.
    pane.setConnection(finder);
    EXPECT_EQ(form(), "");
    EXPECT_TRUE(pane.ownerDivider()->isHidden());
}

TEST_F(MonitoringTest, MakeARuleAndShowInFinder)
{
    scenario();
    const auto find = [this](const QString& process) {
        return *std::find_if(monitor.live().cbegin(), monitor.live().cend(),
                             [&](const LiveConnection& c) { return c.flow.process == process; });
    };
    ConnectionDetail pane(find("Zoom"), model);
    const qsizetype rules = store->rules().size();
    // The button only fills the model's editing rule; id 0 and the unchanged rule count show
    // nothing was stored.
    pane.makeRuleButton()->click();
    ASSERT_TRUE(model.editingRule());
    const Rule& rule = *model.editingRule();
    EXPECT_EQ(rule.id, 0);
    EXPECT_EQ(rule.appKey, "com.example.zoom");
    EXPECT_EQ(rule.host, "170.114.10.85"); // no host name known
    EXPECT_EQ(rule.port, 8801);
    // For this UDP flow the rule's protocol is "any", while the TCP flow below gets "tcp".
    EXPECT_EQ(rule.proto, "any"); // UDP
    EXPECT_EQ(rule.action, RuleAction::alert);
    EXPECT_EQ(store->rules().size(), rules); // nothing saved

    pane.setConnection(find("Mail"));
    pane.makeRuleButton()->click();
    EXPECT_EQ(model.editingRule()->host, "p42-imap.mail.example.com");
    EXPECT_EQ(model.editingRule()->proto, "tcp");

    pane.revealButton()->click();
    // The fixture records each reveal request in revealed, here one list with the app's path.
    EXPECT_EQ(revealed, QList<QStringList>({{"/Applications/Mail.app"}}));
    EXPECT_FALSE(pane.revealButton()->isHidden());

    LiveConnection noPath = find("Mail");
    noPath.app.path.clear();
    pane.setConnection(noPath);
    EXPECT_TRUE(pane.revealButton()->isHidden());
    // With no app path the reveal button hides and the first fact says the path is unknown.
    EXPECT_EQ(pane.facts()[0]->value(), "Not available (macOS didn't say)");
}

TEST_F(MonitoringTest, ListeningPanelCountsEverySocketAndChipsTheFirstForty)
{
    QList<FlowSample> flows;
    // Names Srv00 to Srv44 on ports 8000 to 8044, all TCP listeners.
    for (int i = 0; i < 45; ++i)
        flows.append(listener(QStringLiteral("Srv%1").arg(i, 2, 10, QChar('0')), "*", 8000 + i, NetProto::tcp));
    look(now, flows);
    ListeningPanel panel(&monitor);
    // Chips stop at 40 while the title counts all 45; after a look with 5 both read 5.
    EXPECT_EQ(panel.chips()->items().size(), 40);
    EXPECT_EQ(panel.title()->trailing(), "45 listening");
    look(now + 3, flows.mid(0, 5));
    RefreshScheduler::flushAll();
    EXPECT_EQ(panel.chips()->items().size(), 5);
    EXPECT_EQ(panel.title()->trailing(), "5 listening");
}

// A long list scrolled to its middle: a look changes the rates, drops one
// flow and adds another; what the user typed, chose, selected and scrolled
// stays, and the rows in view are the monitor's answer at that place, also
// at the end of the list.
TEST_F(MonitoringTest, ALongListKeepsTheUsersPlaceAcrossALookAndShowsTheMonitorsAnswer)
{
    // Flow i gets scale × (1000 − i) bytes in, so lower indexes are busier; skip drops one index
    // and extra adds a flow with no traffic.
    const auto flows = [this](qint64 scale, int skip, bool extra) {
        QList<FlowSample> out;
        for (int i = 0; i < 300; ++i) {
            if (i == skip)
                continue;
            out.append(flow(QStringLiteral("App%1").arg(i, 3, 10, QChar(u'0')),
                            QStringLiteral("20.0.%1.%2").arg(i / 250).arg(i % 250 + 1), 443, NetProto::tcp,
                            scale * (1000 - i), 10));
        }
        if (extra)
            out.append(flow("App300", "20.0.9.9", 443, NetProto::tcp, 0, 0));
        return out;
    };
    // Two looks give the list its first rates; the look at now has scale 3000, drops index 5 and
    // adds the extra flow.
    look(now - 6, flows(0, -1, false));
    look(now - 3, flows(1000, -1, false));
    LiveView view(model, monitor);
    view.resize(1200, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QTest::keyClicks(view.searchField()->editor(), "app");
    // Segment 1 of the scope picker is the internet scope, checked below as "internet".
    QTest::mouseClick(view.scopePicker(), Qt::LeftButton, {},
                      view.scopePicker()->segmentRect(1).center().toPoint()); // Internet
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();
    ASSERT_EQ(view.listed().size(), 300);
    // Of 300 listed only rows near the viewport are built as widgets.
    EXPECT_LT(view.rows().size(), 60); // only rows near the view exist
    QScrollBar* bar = WindowedList::bar(*view.table());
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const auto id = [](const LiveRow* row) { return row->connection().id; };
    const QStringList before = WindowedList::keysInView(*view.table(), view.rows(), id);
    ASSERT_GT(before.size(), 3);
    // Picks a connection from the middle of those in view, so it stays in view after the look if
    // the place is kept.
    const QString chosen = before[before.size() / 2];
    model.setSelectedLive(chosen);
    const int scrolled = bar->value();

    look(now, flows(3000, 5, true));
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();

    EXPECT_EQ(view.searchField()->text(), "app");
    EXPECT_EQ(view.filter().scope, "internet");
    EXPECT_EQ(model.selectedLive(), chosen);
    EXPECT_EQ(bar->value(), scrolled);
    QStringList answer;
    // The expected order comes from LiveFilter::apply on the monitor's current connections with
    // the view's own filter.
    for (const LiveConnection& c : LiveFilter::apply(monitor.live(), view.filter()))
        answer << c.id;
    ASSERT_EQ(answer.size(), 300); // App005 gone, App300 new
    EXPECT_EQ(listedIDs(view), answer);
    // The measured row height lets expectedInView work out which keys the scroll position should
    // show.
    const int rowHeight = view.rows().first()->height();
    // Checks the middle position first, then the end, where the list's last entries must be drawn.
    for (const bool end : {false, true}) {
        if (end) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        const QStringList shown = WindowedList::keysInView(*view.table(), view.rows(), id);
        EXPECT_EQ(shown, WindowedList::expectedInView(*view.table(), answer, rowHeight)) << end;
        for (const LiveRow* row : view.rows()) {
            const auto at = std::find_if(monitor.live().cbegin(), monitor.live().cend(),
                                         [&](const LiveConnection& c) { return c.id == row->connection().id; });
            ASSERT_NE(at, monitor.live().cend());
            EXPECT_EQ(row->texts()[0], at->app.name);
            EXPECT_EQ(row->isSelected(), at->id == chosen);
        }
        if (!end) {
            ASSERT_TRUE(view.row(chosen));
            EXPECT_TRUE(view.row(chosen)->isSelected());
            EXPECT_EQ(view.detail()->connection().id, chosen);
        } else {
            EXPECT_EQ(shown.last(), answer.last());
            // The extra flow has no traffic, so it sorts last and is the final row at the end.
            EXPECT_EQ(view.row(answer.last())->texts()[0], "App300");
        }
    }
}

// Rows are laid out by one measured height: with or without a rule badge,
// pending or not, a row is as tall as any other.
TEST_F(MonitoringTest, LiveRowsAreEquallyTallWhateverTheyShow)
{
    QWidget parent;
    QList<int> heights;
    // One row with no rule, one with an allow rule and one with a block rule; all three heights
    // must match.
    for (const std::optional<RuleAction> action :
         {std::optional<RuleAction>(), std::optional(RuleAction::allow), std::optional(RuleAction::block)}) {
        LiveConnection conn;
        conn.app = identity("Mail");
        if (action) {
            Rule rule;
            rule.action = *action;
            conn.rule = rule;
        }
        // Rows are built under a shared parent widget and only measured, never shown.
        LiveRow row(conn, &parent);
        heights << row.sizeHint().height();
    }
    EXPECT_EQ(heights, QList<int>(3, heights.first()));
}
