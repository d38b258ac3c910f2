/*
 * Drives the apps screen through the monitoring test base, whose scenario and look calls feed
 * flows into a store. It covers the pill and buttons of a row as its app is allowed or marked
 * suspicious, the rule editor opened on an unsaved rule, segments, search, selection and empty
 * texts, a long windowed list that keeps the user's place when the store publishes, and equal row
 * heights. Store changes reach the view after RefreshScheduler::flushAll. WindowedList compares
 * the rows in view with what the filtered answer puts at that scroll position.
 */
#include "MonitoringFixture.h"

#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Refresh.h"
#include "Kit/SearchField.h"
#include "Look/ChromeSegments.h"
#include "Screens/AppsFilter.h"
#include "Screens/AppsView.h"
#include "Screens/RowTable.h"
#include "WindowedList.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace {

QStringList names(const AppsView& view)
{
    QStringList out;
    for (const AppsRow* row : view.rows())
        out << row->app().name;
    return out;
}

} // namespace

TEST_F(MonitoringTest, AllowOnANewAppChangesItsPillWhenTheStorePublishes)
{
    scenario();
    AppsView view(model, *store);
    AppsRow* zoom = view.row(identity("Zoom").key);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->pill()->text(), "NEW");
    EXPECT_FALSE(zoom->allowButton()->isHidden());

    // The message comes from the click itself, but the pill and buttons change only after the
    // flush, on the same row object.
    zoom->allowButton()->click();
    EXPECT_EQ(model.message(), "Zoom is allowed. You won't be alerted about it again.");
    RefreshScheduler::flushAll();
    EXPECT_EQ(view.row(identity("Zoom").key), zoom); // the same row, updated
    EXPECT_EQ(zoom->pill()->text(), "ALLOWED");
    EXPECT_TRUE(zoom->allowButton()->isHidden());
    EXPECT_FALSE(zoom->suspiciousButton()->isHidden());

    // Marking the app suspicious swaps which buttons are hidden: Allow comes back and the
    // suspicious button hides.
    zoom->suspiciousButton()->click();
    RefreshScheduler::flushAll();
    EXPECT_EQ(zoom->pill()->text(), "SUSPICIOUS");
    EXPECT_FALSE(zoom->allowButton()->isHidden());
    EXPECT_TRUE(zoom->suspiciousButton()->isHidden());
}

TEST_F(MonitoringTest, RuleButtonOpensTheEditorOnAnUnsavedRuleForTheApp)
{
    scenario();
    AppsView view(model, *store);
    const qsizetype rules = store->rules().size();
    // The rule offered has id 0, any host, no port, any protocol and the alert action. The
    // unchanged rule count shows that nothing was stored.
    view.row(identity("Spotify").key)->ruleButton()->click();
    ASSERT_TRUE(model.editingRule());
    const Rule& rule = *model.editingRule();
    EXPECT_EQ(rule.id, 0);
    EXPECT_EQ(rule.appKey, "com.example.spotify");
    EXPECT_EQ(rule.appName, "Spotify");
    EXPECT_EQ(rule.host, "*");
    EXPECT_FALSE(rule.port);
    EXPECT_EQ(rule.proto, "any");
    EXPECT_EQ(rule.action, RuleAction::alert);
    EXPECT_EQ(store->rules().size(), rules);
}

TEST_F(MonitoringTest, SegmentsSearchSelectionAndEmptyTexts)
{
    AppsView view(model, *store);
    ASSERT_FALSE(view.segments()->labels().isEmpty());
    // With no apps recorded, the first segment reads All 0 and the table shows its no-apps text.
    EXPECT_EQ(view.segments()->labels().first(), "All 0");
    EXPECT_EQ(view.table()->emptyLabel()->text(),
              "No apps recorded yet. Apps appear here as soon as they use the network.");
    EXPECT_TRUE(view.rows().isEmpty());

    scenario();
    RefreshScheduler::flushAll();
    EXPECT_TRUE(view.table()->emptyLabel()->isHidden());
    // Only the All segment carries a count, here the ten apps of the scenario.
    EXPECT_EQ(view.segments()->labels(), QStringList({"All 10", "New", "Suspicious", "Allowed", "Already here"}));

    // "Already here" lists the apps stored as learned.
    QTest::mouseClick(view.segments(), Qt::LeftButton, {}, view.segments()->segmentRect(4).center().toPoint());
    RefreshScheduler::flushAll();
    // The fifth segment sets the filter value learned.
    EXPECT_EQ(view.filter(), "learned");
    QStringList learned = names(view);
    learned.sort();
    EXPECT_EQ(learned, QStringList({"Finder", "Mail", "Safari", "mDNSResponder", "timed"}));

    // Search ignores case, so MDNS finds mDNSResponder.
    view.searchField()->setText("MDNS");
    RefreshScheduler::flushAll();
    ASSERT_EQ(names(view), QStringList({"mDNSResponder"}));
    AppsRow* row = view.rows().first();
    // The click sets the model's selection at once, but the row shows itself as selected only
    // after the refresh.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(model.selectedApp(), "/usr/sbin/mDNSResponder");
    RefreshScheduler::flushAll();
    EXPECT_TRUE(row->isSelected());
    // The second text of an app that comes with the system reads Part of macOS.
    EXPECT_EQ(row->texts()[1], "Part of macOS");

    view.searchField()->setText("zoom");
    RefreshScheduler::flushAll();
    EXPECT_TRUE(view.rows().isEmpty());
    EXPECT_EQ(view.table()->emptyLabel()->text(), "No apps match.");
    EXPECT_FALSE(view.table()->emptyLabel()->isHidden());
    // The segment's count is every stored app, whatever the filter.
    ASSERT_FALSE(view.segments()->labels().isEmpty());
    EXPECT_EQ(view.segments()->labels().first(), "All 10");
    // The selection stays with the model.
    EXPECT_EQ(model.selectedApp(), "/usr/sbin/mDNSResponder");
}

// Three hundred apps, the list scrolled to its middle: the store publishes a
// change; the segment, search, selection and scrolling stay, and the rows in
// view are the store's answer at that place, also at the end of the list.
TEST_F(MonitoringTest, ALongListKeepsTheUsersPlaceWhenTheStorePublishesAndShowsTheStoresAnswer)
{
    QList<FlowSample> flows;
    // Three hundred apps, App000 to App299, each at its own address. The third octet counts blocks
    // of 250, and zero padding keeps the name order the same as the number order.
    for (int i = 0; i < 300; ++i)
        flows.append(flow(QStringLiteral("App%1").arg(i, 3, 10, QChar(u'0')),
                          QStringLiteral("20.0.%1.%2").arg(i / 250).arg(i % 250 + 1), 443, NetProto::tcp, 100, 10));
    look(now - 3, flows);
    AppsView view(model, *store);
    view.resize(1300, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // The segment of the apps' status, and a search all of them pass.
    const QList<AppRecord> apps = store->apps();
    ASSERT_EQ(apps.size(), 300);
    // The segment chosen is the one labelled with the first app's status. The assert below then
    // requires all 300 apps to be listed under it.
    const QList<std::pair<QString, QString>> segments = AppsFilter::segments(apps.size());
    const auto segment = std::find_if(segments.cbegin(), segments.cend(),
                                      [&](const auto& s) { return s.first == AppStatuses::text(apps.first().status); });
    ASSERT_NE(segment, segments.cend());
    QTest::mouseClick(view.segments(), Qt::LeftButton, {},
                      view.segments()->segmentRect(int(segment - segments.cbegin())).center().toPoint());
    QTest::keyClicks(view.searchField()->editor(), "app");
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();
    ASSERT_EQ(view.listed().size(), 300);
    // Fewer than 60 of the 300 rows exist at a time.
    EXPECT_LT(view.rows().size(), 60); // only rows near the view exist
    QScrollBar* bar = WindowedList::bar(*view.table());
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const auto key = [](const AppsRow* row) { return row->app().key; };
    const QStringList before = WindowedList::keysInView(*view.table(), view.rows(), key);
    ASSERT_GT(before.size(), 3);
    // The middle app of those in view is selected, so it is on screen and must still have a row
    // when checked later.
    const QString chosen = before[before.size() / 2];
    model.setSelectedApp(chosen);
    const int scrolled = bar->value();
    const QString filter = view.filter();

    // Another look: every app seen again and one more app.
    flows.append(flow("App300", "20.0.9.9", 443, NetProto::tcp, 100, 10));
    for (FlowSample& f : flows)
        f.bytesIn += 1000;
    look(now, flows);
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();

    EXPECT_EQ(view.filter(), filter);
    EXPECT_EQ(view.search(), "app");
    EXPECT_EQ(view.searchField()->text(), "app");
    EXPECT_EQ(model.selectedApp(), chosen);
    EXPECT_EQ(bar->value(), scrolled);
    QStringList answer;
    for (const AppRecord& app : AppsFilter::apply(store->apps(), view.filter(), view.search()))
        answer << app.key;
    // At least 300 apps, because the new app also passes the search and may fall in the chosen
    // segment too.
    EXPECT_GE(answer.size(), 300);
    QStringList listed;
    for (const AppRecord& app : view.listed())
        listed << app.key;
    EXPECT_EQ(listed, answer);
    // All rows share one height, which expectedInView uses to work out which keys a scroll
    // position should show.
    const int rowHeight = view.rows().first()->height();
    for (const bool end : {false, true}) {
        if (end) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        const QStringList shown = WindowedList::keysInView(*view.table(), view.rows(), key);
        EXPECT_EQ(shown, WindowedList::expectedInView(*view.table(), answer, rowHeight)) << end;
        for (const AppsRow* row : view.rows()) {
            EXPECT_EQ(row->texts()[0], row->app().name);
            // Each row must show the store's current name for its app, or an empty text when the
            // store no longer has the app.
            EXPECT_EQ(row->texts()[0], store->app(row->app().key) ? store->app(row->app().key)->name : QString());
            EXPECT_EQ(row->isSelected(), row->app().key == chosen);
        }
        if (!end) {
            ASSERT_TRUE(view.row(chosen));
            EXPECT_TRUE(view.row(chosen)->isSelected());
        } else {
            EXPECT_EQ(shown.last(), answer.last());
        }
    }
}

// Rows are laid out by one measured height: every status, with its buttons,
// makes a row as tall as any other.
TEST_F(MonitoringTest, AppsRowsAreEquallyTallWhateverTheStatus)
{
    // Each status gets its own row under one parent, and all four heights must equal the first.
    QWidget parent;
    QList<int> heights;
    for (const AppStatus status : AppStatuses::allCases) {
        AppsRow row(model, &parent);
        AppRecord app;
        app.key = "k";
        app.name = "Name";
        app.status = status;
        row.setApp(app, now);
        heights << row.sizeHint().height();
    }
    EXPECT_EQ(heights, QList<int>(4, heights.first()));
}
