/*
 * Checks the presentation rules of alerts without building widgets: which answers each kind offers
 * while open and that none are offered once closed, the titles and prominence of those answers,
 * the pill for each status, the icon of each kind and when the block notice appears, and the texts
 * for the open count and the empty list. alertOf builds bare alerts that differ only in kind and
 * status, so each expectation here depends on those two fields alone.
 */
#include "Screens/AlertFace.h"
#include "Kit/Symbols.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using AlertFace::Answer;

namespace {

// Only kind and status are set and every other field keeps its default, so the checks below see no
// influence from titles, details or ids.
VellAlert alertOf(AlertKind kind, AlertStatus status)
{
    VellAlert a;
    a.kind = kind;
    a.status = status;
    return a;
}

} // namespace

TEST(AlertFace, AnswersPerKindAndStatus)
{
    const QList<Answer> all{Answer::allow, Answer::markSuspicious, Answer::dismiss};
    // Expected answers for each kind while open, in button order. The inner loop then checks that
    // every closed status offers no answer at all, whatever the kind.
    const std::vector<std::pair<AlertKind, QList<Answer>>> open{
        {AlertKind::newApp, all},
        {AlertKind::suspicious, {Answer::allow, Answer::dismiss}},
        {AlertKind::rule, {Answer::dismiss}},
        {AlertKind::blockPending, {Answer::dismiss}},
        {AlertKind::info, {Answer::dismiss}},
    };
    for (const auto& [kind, answers] : open) {
        EXPECT_EQ(AlertFace::answers(alertOf(kind, AlertStatus::open)), answers)
            << AlertKinds::text(kind).toStdString();
        for (AlertStatus closed : {AlertStatus::allowed, AlertStatus::suspicious, AlertStatus::dismissed})
            EXPECT_TRUE(AlertFace::answers(alertOf(kind, closed)).isEmpty());
    }
    EXPECT_EQ(AlertFace::title(Answer::allow), "Allow");
    EXPECT_EQ(AlertFace::title(Answer::markSuspicious), "Mark Suspicious");
    EXPECT_EQ(AlertFace::title(Answer::dismiss), "Dismiss");
    EXPECT_TRUE(AlertFace::isProminent(Answer::allow));
    EXPECT_FALSE(AlertFace::isProminent(Answer::dismiss));
}

TEST(AlertFace, PillsOfClosedStatuses)
{
    // An open alert has no pill. Each closed status maps to its upper-case label and the colour of
    // the matching check status, with gray for dismissed.
    EXPECT_EQ(AlertFace::pill(AlertStatus::open), std::nullopt);
    EXPECT_EQ(AlertFace::pill(AlertStatus::allowed),
              AlertFace::Pill({"ALLOWED", VellColors::status(CheckStatus::good)}));
    EXPECT_EQ(AlertFace::pill(AlertStatus::suspicious),
              AlertFace::Pill({"SUSPICIOUS", VellColors::status(CheckStatus::bad)}));
    EXPECT_EQ(AlertFace::pill(AlertStatus::dismissed), AlertFace::Pill({"DISMISSED", VellColors::systemGray()}));
}

TEST(AlertFace, EveryKindHasAnIconAndTheBlockNoticeFollowsTheKind)
{
    for (AlertKind kind : AlertKinds::allCases) {
        EXPECT_TRUE(Symbols::has(AlertFace::symbol(kind))) << AlertKinds::text(kind).toStdString();
        // Every status of every kind is tried, so the notice follows the kind alone and stays even
        // after the alert is closed.
        for (AlertStatus status : AlertStatuses::allCases)
            EXPECT_EQ(AlertFace::showsPendingNotice(alertOf(kind, status)), kind == AlertKind::blockPending);
    }
}

TEST(AlertFace, ScreenTexts)
{
    // The count is shown as given, with no cap, including zero and counts above the list's row
    // limit.
    EXPECT_EQ(AlertFace::openLabel(0), "Waiting for you (0)");
    EXPECT_EQ(AlertFace::openLabel(801), "Waiting for you (801)");
    EXPECT_EQ(AlertFace::emptyText(true), "Nothing waiting. New-app alerts and rule alerts appear here.");
    EXPECT_EQ(AlertFace::emptyText(false), "No alerts yet.");
}
