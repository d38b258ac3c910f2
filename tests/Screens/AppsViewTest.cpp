#include "MonitoringFixture.h"

#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Refresh.h"
#include "Kit/SearchField.h"
#include "Look/ChromeSegments.h"
#include "Screens/AppsView.h"
#include "Screens/RowTable.h"

#include <QLabel>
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

    zoom->allowButton()->click();
    EXPECT_EQ(model.message(), "Zoom is allowed. You won't be alerted about it again.");
    RefreshScheduler::flushAll();
    EXPECT_EQ(view.row(identity("Zoom").key), zoom);  // the same row, updated
    EXPECT_EQ(zoom->pill()->text(), "ALLOWED");
    EXPECT_TRUE(zoom->allowButton()->isHidden());
    EXPECT_FALSE(zoom->suspiciousButton()->isHidden());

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
    EXPECT_EQ(view.segments()->labels().first(), "All 0");
    EXPECT_EQ(view.table()->emptyLabel()->text(), "No apps recorded yet. Apps appear here as soon as they use the network.");
    EXPECT_TRUE(view.rows().isEmpty());

    scenario();
    RefreshScheduler::flushAll();
    EXPECT_TRUE(view.table()->emptyLabel()->isHidden());
    EXPECT_EQ(view.segments()->labels(),
              QStringList({"All 10", "New", "Suspicious", "Allowed", "Already here"}));

    // "Already here" lists the apps stored as learned.
    QTest::mouseClick(view.segments(), Qt::LeftButton, {}, view.segments()->segmentRect(4).center().toPoint());
    RefreshScheduler::flushAll();
    EXPECT_EQ(view.filter(), "learned");
    QStringList learned = names(view);
    learned.sort();
    EXPECT_EQ(learned, QStringList({"Finder", "Mail", "Safari", "mDNSResponder", "timed"}));

    view.searchField()->setText("MDNS");
    RefreshScheduler::flushAll();
    ASSERT_EQ(names(view), QStringList({"mDNSResponder"}));
    AppsRow* row = view.rows().first();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(model.selectedApp(), "/usr/sbin/mDNSResponder");
    RefreshScheduler::flushAll();
    EXPECT_TRUE(row->isSelected());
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
