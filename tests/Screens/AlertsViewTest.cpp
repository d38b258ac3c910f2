/*
 * Drives the alerts screen against a real store through the screen test base. It covers segment
 * labels and empty texts, the answers and pills each row shows, compact rows, the list limit, what
 * Allow and Dismiss do, CSV export, plain display of outside text, and a long windowed list.
 * Clicks and segment switches reach the view through RefreshScheduler, so each one is followed by
 * flushAll before the view is read. Tests that save pictures turn snapshot mode on before building
 * the view they picture.
 */
#include "ScreenFixture.h"

#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Look/ChromeSegments.h"
#include "Look/PendingBlockLabel.h"
#include "Screens/AlertFace.h"
#include "Screens/AlertRow.h"
#include "Screens/AlertsView.h"
#include "Store/Exporter.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Helpers that read a view through its rows. Each walks view.rows() or a row's buttons in the
// order the view gives them.
class AlertsViewTest : public ScreenTest {
protected:
    QStringList titles(const AlertsView& view)
    {
        QStringList out;
        for (const AlertRow* row : view.rows())
            out << row->alert().title;
        return out;
    }
    static QStringList buttonTitles(const AlertRow* row)
    {
        QStringList out;
        for (const CVChromeButton* b : row->buttons())
            out << b->text();
        return out;
    }
    // When no button matches, this adds a non-fatal failure that names the missing title and
    // returns null, so the test goes on and reports the rest.
    static CVChromeButton* button(const AlertRow* row, const QString& title)
    {
        for (CVChromeButton* b : row->buttons()) {
            if (b->text() == title)
                return b;
        }
        ADD_FAILURE() << "no button " << title.toStdString();
        return nullptr;
    }
    // Returns null when no row shows the alert. The dismiss test relies on this to see a row leave
    // the open list.
    AlertRow* rowOf(const AlertsView& view, qint64 id)
    {
        for (AlertRow* row : view.rows()) {
            if (row->alert().id == id)
                return row;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(AlertsViewTest, EmptyTextsPerSegment)
{
    // A fresh view over an empty store starts on the open segment, and its label already carries a
    // count of zero.
    AlertsView view(model, store);
    EXPECT_TRUE(view.onlyOpen());
    EXPECT_EQ(view.segmentLabel(0), "Waiting for you (0)");
    EXPECT_EQ(view.segmentLabel(1), "All alerts");
    EXPECT_TRUE(view.rows().isEmpty());
    EXPECT_EQ(view.emptyLabel()->text(), "Nothing waiting. New-app alerts and rule alerts appear here.");
    EXPECT_FALSE(view.emptyLabel()->isHidden());

    // A click on the second segment shows all alerts.
    view.segments()->resize(view.segments()->sizeHint());
    QTest::mouseClick(view.segments(), Qt::LeftButton, {}, view.segments()->segmentRect(1).center().toPoint());
    // The flush lets the scheduled refresh run before the segment state and the empty text are
    // read.
    RefreshScheduler::flushAll();
    EXPECT_FALSE(view.onlyOpen());
    EXPECT_EQ(view.emptyLabel()->text(), "No alerts yet.");

    // Snapshot mode is switched on before a second view is built, and that second view is the one
    // pictured at a width of 1000.
    VellRender::setSnapshotMode(true);
    const auto shown = std::make_unique<AlertsView>(model, store);
    savePicture(shown.get(), 1000, "alerts-empty.png");
}

TEST_F(AlertsViewTest, OpenAndAllSegmentsWithTheirAnswers)
{
    // The fixture stores ten alerts, five of them open: one of each kind, in the order the
    // expectations below list them.
    alertFixture();
    VellRender::setSnapshotMode(true);
    auto view = std::make_unique<AlertsView>(model, store);
    EXPECT_EQ(view->segmentLabel(0), "Waiting for you (5)");
    ASSERT_EQ(view->rows().size(), 5);
    const QList<QStringList> open{
        {"Allow", "Mark Suspicious", "Dismiss"}, // new app
        {"Allow", "Dismiss"},                    // suspicious app
        {"Dismiss"},                             // rule
        {"Dismiss"},                             // block pending
        {"Dismiss"},                             // info
    };
    for (qsizetype i = 0; i < open.size(); ++i) {
        ASSERT_LT(i, view->rows().size());
        const AlertRow* row = view->rows()[i];
        EXPECT_EQ(buttonTitles(row), open[i]) << i;
        // Only a row whose first answer is Allow has a prominent first button. Rows that start
        // with Dismiss show it plain.
        EXPECT_EQ(row->buttons().first()->isProminent(), open[i].first() == "Allow") << i;
        EXPECT_EQ(row->pill(), nullptr);
        EXPECT_EQ(row->pendingNotice() != nullptr, row->alert().kind == AlertKind::blockPending);
        EXPECT_EQ(row->detail()->text(), row->alert().detail);
        EXPECT_EQ(row->headline()->remote(), ""); // the full row never shows the destination
    }
    savePicture(view.get(), 1000, "alerts-open.png");

    // The same screen on the other segment: rows refilled with other alerts
    // show their own answers or pills.
    view->setOnlyOpen(false);
    RefreshScheduler::flushAll();
    ASSERT_EQ(view->rows().size(), 10);
    QStringList pills;
    for (const AlertRow* row : view->rows()) {
        // Open rows keep their buttons. Only closed rows are checked for having no buttons and for
        // the pill they show instead.
        if (row->alert().status != AlertStatus::open) {
            EXPECT_TRUE(row->buttons().isEmpty());
            pills << row->pill()->text();
        }
        EXPECT_EQ(row->pendingNotice() != nullptr, row->alert().kind == AlertKind::blockPending);
    }
    // Pills are collected in list order, one for each of the five closed alerts.
    EXPECT_EQ(pills, QStringList({"DISMISSED", "SUSPICIOUS", "ALLOWED", "DISMISSED", "DISMISSED"}));
    savePicture(view.get(), 1000, "alerts-all.png");

    // Switching back must restore the answers and remove the pills from rows that had just shown
    // closed alerts.
    view->setOnlyOpen(true);
    RefreshScheduler::flushAll();
    ASSERT_EQ(view->rows().size(), 5);
    for (qsizetype i = 0; i < open.size(); ++i) {
        EXPECT_EQ(buttonTitles(view->rows()[i]), open[i]) << i;
        EXPECT_EQ(view->rows()[i]->pill(), nullptr);
    }
}

TEST_F(AlertsViewTest, CompactRowShowsTheDestinationOnly)
{
    alertFixture();
    // An extra open rule alert with a long app name and host makes eleven alerts, so the picture
    // shows how a compact row handles a long destination.
    addAlert(AlertKind::rule, AlertStatus::open, "Example Browser With A Long Name",
             QString::fromUtf8("Example Browser With A Long Name \u2192 a-very-long-host-name.cdn.example.com:443"), "",
             "a-very-long-host-name.cdn.example.com:443", noon - 10000);
    // Every row is built as compact. The checks confirm that compact rows drop the detail,
    // answers, pill and pending notice, and show the alert's remote in the headline.
    const QList<VellAlert> alerts = store->alerts(11);
    const auto box = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(box.get());
    for (const VellAlert& alert : alerts) {
        auto* row = new AlertRow(alert, true, model, box.get());
        EXPECT_EQ(row->detail(), nullptr);
        EXPECT_TRUE(row->buttons().isEmpty());
        EXPECT_EQ(row->pill(), nullptr);
        EXPECT_EQ(row->pendingNotice(), nullptr);
        EXPECT_EQ(row->headline()->remote(), alert.remote);
        layout->addWidget(row);
    }
    // A row without a destination is one line shorter.
    AlertRow withRemote(alerts[0], true, model), without(alerts[4], true, model);
    ASSERT_TRUE(alerts[4].remote.isEmpty());
    EXPECT_LT(without.sizeHint().height(), withRemote.sizeHint().height());
    savePicture(box.get(), 620, "alert-rows-compact.png");
}

TEST_F(AlertsViewTest, ListStopsAt800NewestWhileTheCountCountsAll)
{
    // All 801 inserts run in one transaction. Their times rise with i, so Alert 800 is the newest
    // and Alert 0 the oldest.
    store->db().transaction([&] {
        for (int i = 0; i < 801; ++i)
            addAlert(AlertKind::rule, AlertStatus::open, "Mail", QStringLiteral("Alert %1").arg(i), "", "", noon + i);
    });
    AlertsView view(model, store);
    // The label counts all 801 open alerts, while the list keeps 800, newest first. Alert 0, the
    // oldest, is the one left out.
    EXPECT_EQ(view.segmentLabel(0), "Waiting for you (801)");
    ASSERT_EQ(view.alerts().size(), 800);
    EXPECT_EQ(view.alerts().first().title, "Alert 800");
    EXPECT_EQ(view.alerts().last().title, "Alert 1");
}

TEST_F(AlertsViewTest, DismissLeavesTheOpenListOrShowsItsPill)
{
    alertFixture();
    AlertsView view(model, store);
    // Row 2 holds the open rule alert, because the open rows follow the fixture's order of kinds.
    const AlertRow* rule = view.rows()[2];
    const qint64 id = rule->alert().id;
    button(rule, "Dismiss")->click();
    RefreshScheduler::flushAll();
    EXPECT_EQ(view.segmentLabel(0), "Waiting for you (4)");
    // Dismissed from the open segment, the alert leaves the list instead of showing a pill, and
    // the count drops from five to four.
    EXPECT_EQ(rowOf(view, id), nullptr);
    EXPECT_EQ(view.alerts().size(), 4);

    view.setOnlyOpen(false);
    RefreshScheduler::flushAll();
    ASSERT_GE(view.rows().size(), 2);
    // In the all segment, row 1 holds the suspicious alert, which is still open. Answering it
    // updates that same row object in place.
    AlertRow* suspicious = view.rows()[1];
    ASSERT_EQ(suspicious->alert().kind, AlertKind::suspicious);
    button(suspicious, "Dismiss")->click();
    RefreshScheduler::flushAll();
    // The same row, now closed: the pill instead of the answers.
    EXPECT_EQ(view.rows()[1], suspicious);
    EXPECT_EQ(suspicious->alert().status, AlertStatus::dismissed);
    EXPECT_TRUE(suspicious->buttons().isEmpty());
    ASSERT_NE(suspicious->pill(), nullptr);
    EXPECT_EQ(suspicious->pill()->text(), "DISMISSED");
    EXPECT_EQ(view.segmentLabel(0), "Waiting for you (3)");
    // Dismiss posts no message, unlike Allow, which confirms the app.
    EXPECT_EQ(model.message(), std::nullopt);
}

TEST_F(AlertsViewTest, AllowClosesTheAppsOtherNewAppAlerts)
{
    // Two open new-app alerts for Fetcher and one for Other, at rising times. Allowing the later
    // Fetcher alert must also close the earlier one and leave Other open.
    const qint64 first = addAlert(AlertKind::newApp, AlertStatus::open, "Fetcher", "New app connecting: Fetcher", "",
                                  "a.example:443", noon);
    addAlert(AlertKind::newApp, AlertStatus::open, "Other", "New app connecting: Other", "", "", noon + 1);
    const qint64 second = addAlert(AlertKind::newApp, AlertStatus::open, "Fetcher", "New app connecting: Fetcher", "",
                                   "b.example:443", noon + 2);
    AlertsView view(model, store);
    ASSERT_EQ(view.rows().size(), 3);
    button(rowOf(view, second), "Allow")->click();
    RefreshScheduler::flushAll();
    EXPECT_EQ(titles(view), QStringList({"New app connecting: Other"}));
    EXPECT_EQ(view.segmentLabel(0), "Waiting for you (1)");
    EXPECT_EQ(model.message(), "Fetcher is allowed. You won't be alerted about it again.");

    view.setOnlyOpen(false);
    RefreshScheduler::flushAll();
    // Both Fetcher alerts, not only the one clicked, show the ALLOWED pill.
    for (qint64 id : {first, second})
        EXPECT_EQ(rowOf(view, id)->pill()->text(), "ALLOWED");
}

TEST_F(AlertsViewTest, ExportWritesEveryAlertOrNothing)
{
    alertFixture();
    AlertsView view(model, store); // the open segment is shown
    std::optional<QString> answer;
    QStringList asked;
    // The save panel is replaced by a lambda that records the suggested name and filters, then
    // returns answer. An empty answer stands for a cancelled panel.
    FilePanels::panels.save = [&](const QString& name, const QList<FilePanels::FileType>& types) {
        asked << name + u' ' + FilePanels::nameFilters(types).join(u';');
        return answer;
    };

    // Cancelled: nothing written, nothing said.
    view.exportButton()->click();
    // The recorded entry is the suggested file name, a space, then the CSV name filter.
    EXPECT_EQ(asked, QStringList({"Portmoor alerts.csv CSV (*.csv)"}));
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.csv"}).isEmpty());

    // An older, longer file is replaced whole by every alert, closed ones too.
    answer = dir.filePath("alerts.csv");
    {
        QFile old(*answer);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    view.exportButton()->click();
    // The export holds all ten alerts even though only the open segment is shown. A limit of one
    // million with the open-only flag false fetches them all from the store.
    const QList<VellAlert> all = store->alerts(1000000, false);
    ASSERT_EQ(all.size(), 10);
    EXPECT_EQ(TestSupport::readFile(*answer), Exporter::alertsCSV(all).toUtf8());
    EXPECT_EQ(model.message(), std::nullopt);

    // A failed write says why and leaves the file as it was.
    const QString target = *answer;
    // A path below an existing file cannot be created, so this write is bound to fail.
    answer = target + "/below.csv";
    // exportAlerts is called directly, and the replaced panel returns the failing path.
    view.exportAlerts();
    ASSERT_TRUE(model.message());
    EXPECT_TRUE(model.message()->startsWith(QString::fromUtf8("Export failed: Couldn't write \u201c") + *answer))
        << model.message()->toStdString();
    EXPECT_EQ(TestSupport::readFile(target), Exporter::alertsCSV(all).toUtf8());
}

TEST_F(AlertsViewTest, OutsideTextStaysPlain)
{
    // Every outside field carries markup or an entity. Shown as plain text, the detail must read
    // literally, with &amp; left as written.
    addAlert(AlertKind::newApp, AlertStatus::open, "<b>Evil</b>", "New app connecting: <b>Evil</b>", "<img src=x>&amp;",
             "<a href=x>y</a>", noon);
    AlertsView view(model, store);
    ASSERT_EQ(view.rows().size(), 1);
    QLabel* detail = view.rows()[0]->detail();
    EXPECT_EQ(detail->textFormat(), Qt::PlainText);
    EXPECT_EQ(detail->text(), "<img src=x>&amp;");
    // The detail can be selected for copying once the pointer is over it.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(detail, &enter);
    EXPECT_TRUE(detail->textInteractionFlags() & Qt::TextSelectableByMouse);
}

namespace {

// The ids of the alerts the rows that exist show, top to bottom, and whether
// each row sits where the list's order puts it.
QList<qint64> idsOfRows(const AlertsView& view)
{
    // Rows are sorted by their y position rather than by their order in rows(), so the ids come
    // out in on-screen order.
    QList<std::pair<int, qint64>> seen;
    for (const AlertRow* row : view.rows())
        seen.append({row->y(), row->alert().id});
    std::sort(seen.begin(), seen.end());
    QList<qint64> ids;
    for (const auto& [y, id] : seen)
        ids << id;
    return ids;
}

QList<qint64> idsOf(const QList<VellAlert>& alerts)
{
    QList<qint64> ids;
    for (const VellAlert& alert : alerts)
        ids << alert.id;
    return ids;
}

} // namespace

TEST_F(AlertsViewTest, LongListShowsTheStoresAnswerInViewAcrossSegmentsAndScrolling)
{
    // Open and closed alerts of every kind, with details of one, several and
    // no lines: rows of many heights.
    const QString longDetail = QStringLiteral("A detail long enough to wrap onto a second and a third line at the "
                                              "list's width, as the explanations of new apps and rules do. ")
                                   .repeated(3);
    // 600 alerts: the kinds cycle through the first four AlertKind values, odd i are open and even
    // i dismissed, and i mod 3 gives a long, short or empty detail. That makes 300 open alerts.
    store->db().transaction([&] {
        for (int i = 0; i < 600; ++i)
            addAlert(AlertKind(i % 4), i % 2 ? AlertStatus::open : AlertStatus::dismissed, "Mail",
                     QStringLiteral("Alert %1").arg(i),
                     i % 3 == 0   ? longDetail
                     : i % 3 == 1 ? "Short"
                                  : "",
                     "", noon + i);
    });
    auto view = std::make_unique<AlertsView>(model, store);
    // The view is laid out at 1000 by 700 without appearing on screen, so scrolling and the
    // windowed rows behave as they do in a real window.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(1000, 700);
    view->show();
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();
    QScrollBar* bar = view->findChild<QScrollArea*>()->verticalScrollBar();
    // To the end of the list as it is laid out now.
    const auto toEnd = [&] {
        QCoreApplication::processEvents();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    };

    const auto check = [&](bool onlyOpen, const char* where) {
        SCOPED_TRACE(where);
        // listLimit caps both the store's answer and the view's list, and the view must hold
        // exactly that answer.
        const QList<qint64> answer = idsOf(store->alerts(AlertFace::listLimit, onlyOpen));
        EXPECT_EQ(idsOf(view->alerts()), answer);
        // Only a screenful of rows exists, and it shows a run of the
        // answer, in order, each row as tall as its content at this width.
        const QList<qint64> rows = idsOfRows(*view);
        ASSERT_FALSE(rows.isEmpty());
        // Fewer than 40 rows shows that rows exist only near the view, not one for each of the 300
        // or 600 alerts.
        EXPECT_LT(rows.size(), 40);
        const qsizetype first = answer.indexOf(rows.first());
        ASSERT_GE(first, 0);
        // The rows on screen must form a contiguous run of the answer, starting at the alert of
        // the topmost row.
        EXPECT_EQ(answer.mid(first, rows.size()), rows);
        for (const AlertRow* row : view->rows()) {
            // heightForWidth is negative when a row's height does not depend on its width. In that
            // case the size hint is the expected height.
            const int wrapped = row->heightForWidth(row->width());
            EXPECT_EQ(row->height(), wrapped >= 0 ? wrapped : row->sizeHint().height())
                << row->alert().title.toStdString();
        }
    };

    const QList<qint64> open = idsOf(store->alerts(AlertFace::listLimit, true));
    check(true, "open, at the top");
    EXPECT_EQ(idsOfRows(*view).first(), open.first());

    toEnd();
    check(true, "open, at the end");
    EXPECT_EQ(idsOfRows(*view).last(), open.last());
    // At the end of the open list, the row for the last open alert must lie wholly inside the
    // viewport, not cut off below it.
    const AlertRow* last = view->rowFor(open.last());
    ASSERT_TRUE(last);
    QWidget* viewport = view->findChild<QScrollArea*>()->viewport();
    EXPECT_TRUE(viewport->rect().contains(QRect(last->mapTo(viewport, QPoint()), last->size())));

    // Another segment while scrolled: the rows show that segment's alerts.
    view->setOnlyOpen(false);
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();
    const QList<qint64> all = idsOf(store->alerts(AlertFace::listLimit, false));
    check(false, "all, after the switch");
    toEnd();
    check(false, "all, at the end");
    EXPECT_EQ(idsOfRows(*view).last(), all.last());

    // A refresh after a change of the store keeps the place and the rows.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const int place = bar->value();
    const QList<AlertRow*> before = view->rows();
    store->changed();
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), place);
    EXPECT_EQ(view->rows(), before);
    check(false, "all, after a refresh");

    // A narrower window wraps the details onto more lines: the rows follow.
    view->resize(700, 700);
    QCoreApplication::processEvents();
    RefreshScheduler::flushAll();
    QCoreApplication::processEvents();
    check(false, "all, narrower");
}
