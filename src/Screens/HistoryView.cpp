/*
 * Runs the History screen: period segments, search and two exports, a traffic chart beside the top
 * apps, the history table, and a footer. Monitor looks, store revision and rules changes, the
 * history-days setting, typing, and range or clock changes all schedule refresh_. On each refresh
 * the view starts following the store's writes, then asks the StoreReader for a summary and for
 * rows on separate lanes, each keyed by looks, revision, range and period start, plus the minute
 * or the search. Callbacks drop answers whose period or search moved on and show the rest. Hiding
 * the screen itself calls letGo, which drops the followers and every answer.
 */
#include "Screens/HistoryView.h"

#include "App/AppModel.h"
#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Panel.h"
#include "Kit/SearchField.h"
#include "Kit/Zoom.h"
#include "Look/ChromeSegments.h"
#include "Look/GlowGraph.h"
#include "Look/PanelTitle.h"
#include "Look/ScrollIf.h"
#include "Look/VellColors.h"
#include "Look/VellRender.h"
#include "Monitor/NetMonitor.h"
#include "Screens/HistoryPlan.h"
#include "Screens/HistoryTable.h"
#include "Screens/ScreenViews.h"
#include "Screens/TopAppsList.h"
#include "Screens/TrafficChart.h"
#include "Shared/WallClock.h"
#include "Store/ByteSums.h"
#include "Store/Fmt.h"
#include "Store/HistoryRows.h"
#include "Store/PeriodSummary.h"
#include "Store/StoreReader.h"
#include "Store/VellStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// The reader's lanes: a search's rows come before the slower summary.
enum Lane { rowsLane, summaryLane };

// The default for clock_. setClock replaces it, and every period is computed from it.
double wallClock()
{
    return WallClock::now();
}

} // namespace

// On the shared model, monitor and store.
HistoryView::HistoryView() : HistoryView(AppModel::shared(), NetMonitor::shared(), VellStore::shared()) {}

HistoryView::HistoryView(AppModel& model, std::shared_ptr<VellStore> store, QWidget* parent)
    : HistoryView(model, NetMonitor::shared(), std::move(store), parent)
{
}

// reader_ dereferences store_, which works only because store_ is declared, and so initialised,
// before it. The reader is told whether snapshot mode is on.
HistoryView::HistoryView(AppModel& model, NetMonitor& monitor, std::shared_ptr<VellStore> store, QWidget* parent)
    : QWidget(parent), model_(model), store_(std::move(store)),
      reader_(std::make_unique<StoreReader>(*store_, VellRender::snapshotMode())), clock_(wallClock),
      refresh_(this, [this] { refresh(); })
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(cvPx(20), cvPx(20), cvPx(20), cvPx(20));
    column->setSpacing(cvPx(14));

    // Header: periods, search, exports.
    auto* header = new QHBoxLayout;
    header->setSpacing(cvPx(10));
    // The segments read the range through the getter and change it through setRange, so a chosen
    // segment reschedules the refresh.
    periods_ = ChromeSegments::make<int>(
        HistoryPlan::periods(), [this] { return range_; }, [this](int r) { setRange(r); }, content);
    header->addWidget(periods_, 0, Qt::AlignVCenter);
    search_ = new CVSearchField(HistoryPlan::searchPrompt, content);
    search_->setMaximumWidth(cvPx(340));
    search_->setSizePolicy(QSizePolicy::Expanding, search_->sizePolicy().verticalPolicy());
    // A keystroke only schedules a refresh; it does not read anything itself.
    connect(search_, &CVSearchField::textChanged, &refresh_, &RefreshScheduler::schedule);
    // The field takes its full width first; only what is left spreads out.
    header->addWidget(search_, 1, Qt::AlignVCenter);
    header->addStretch(0);
    exportRows_ = new CVChromeButton(QString::fromUtf8("Export These Rows\u2026"), false, true, content);
    // rows() reuses the answer shown when it matches the current query, so the export matches the
    // table.
    connect(exportRows_, &CVChromeButton::clicked, this, [this] { model_.exportHistory(rows()); });
    header->addWidget(exportRows_, 0, Qt::AlignVCenter);
    exportAll_ = new CVChromeButton(QString::fromUtf8("Export Everything\u2026"), false, true, content);
    connect(exportAll_, &CVChromeButton::clicked, this, [this] { model_.exportEverything(); });
    header->addWidget(exportAll_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Traffic and top apps side by side.
    auto* panels = new QHBoxLayout;
    panels->setSpacing(cvPx(14));
    auto* traffic = new CVPanel(18, 14, content);
    traffic->content()->setSpacing(cvPx(8));
    trafficTitle_ = new PanelTitle(QStringLiteral("Traffic over time"), QStringLiteral("chart.xyaxis.line"), {},
                                   traffic);
    traffic->content()->addWidget(trafficTitle_);
    chart_ = new TrafficChart(traffic);
    traffic->content()->addWidget(chart_);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(cvPx(16));
    const VellColors pal;
    inLegend_ = new LegendDot(pal.incoming(), {}, traffic);
    outLegend_ = new LegendDot(pal.outgoing(), {}, traffic);
    legend->addWidget(inLegend_);
    legend->addWidget(outLegend_);
    legend->addStretch(1);
    traffic->content()->addLayout(legend);
    panels->addWidget(traffic, 1, Qt::AlignTop);

    auto* apps = new CVPanel(18, 14, content);
    apps->setFixedWidth(cvPx(380));
    apps->content()->setSpacing(cvPx(8));
    apps->content()->addWidget(new PanelTitle(QStringLiteral("Top apps"), QStringLiteral("chart.bar.fill"), {}, apps));
    topApps_ = new TopAppsList(apps);
    apps->content()->addWidget(topApps_);
    apps->content()->addStretch(1);
    panels->addWidget(apps, 0, Qt::AlignTop);
    column->addLayout(panels);

    auto* tablePanel = new CVPanel(18, 10, content);
    table_ = new HistoryTable(tablePanel);
    tablePanel->content()->addWidget(table_);
    column->addWidget(tablePanel);

    footer_ = cvPlainLabel({}, cvFont(11), pal.dim(), content);
    footer_->setWordWrap(true);
    column->addWidget(footer_);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new ScrollIf(content);
    // The table is windowed in the scroll area that holds the whole content, before the refresh
    // below first fills it.
    table_->windowIn(scroller->scrollArea());
    outer->addWidget(scroller);

    // Every look redraws the screen; what the look wrote is already on its
    // way to the kept answers.
    connect(&monitor, &NetMonitor::lastUpdateChanged, &refresh_, [this] {
        // looks_ is part of both keys, so every look makes the next ask differ from the last.
        ++looks_;
        refresh_.schedule();
    });
    refresh_.observe(store_.get(), &VellStore::revisionChanged);
    refresh_.observe(store_.get(), &VellStore::rulesChanged);
    refresh_.observeSetting(VellPrefs::historyDaysKey);
    // A first ask at construction, before any trigger fires.
    refresh();
}

void HistoryView::setRange(int range)
{
    // The segments are repainted because they read range_ through their getter.
    range_ = range;
    periods_->update();
    refresh_.schedule();
}

QString HistoryView::search() const
{
    return search_->text();
}

void HistoryView::setSearch(const QString& text)
{
    search_->setText(text);
    refresh_.schedule();
}

void HistoryView::setClock(std::function<double()> clock)
{
    clock_ = std::move(clock);
    refresh_.schedule();
}

HistoryView::~HistoryView() = default;

QList<ConnRecord> HistoryView::rows() const
{
    // The shown rows are reused only when range, period start and search all match. Looks and
    // revision are not compared, so a shown answer counts as current even if looks came since.
    // Otherwise the store is queried directly, with the same limit.
    const HistoryPlan::Period period = HistoryPlan::period(range_, clock_());
    if (found_ && found_->key.range == range_ && found_->key.start == period.start &&
        found_->key.search == search_->text())
        return found_->rows;
    return store_->connections(search_->text(), period.start, std::nullopt, std::nullopt, HistoryPlan::queryLimit);
}

void HistoryView::refreshNow()
{
    // Schedules and then flushes, so the refresh runs within this call.
    refresh_.schedule();
    refresh_.flush();
}

bool HistoryView::isReading() const
{
    return reader_->isWaiting();
}

HistoryView::Found::Key HistoryView::rowsKey(const HistoryPlan::Period& period) const
{
    return {looks_, store_->revision(), range_, period.start, search_->text()};
}

void HistoryView::follow()
{
    // Both followers are made and reset together, so one check covers both.
    if (summaryKept_)
        return;
    // Each follower gets its own followHistory from the store.
    summaryKept_ = std::make_shared<PeriodSummary>(store_->followHistory());
    rowsKept_ = std::make_shared<HistoryRows>(store_->followHistory());
}

void HistoryView::letGo()
{
    // The reads on their way keep what they use; their answers are dropped.
    summaryKept_.reset();
    rowsKept_.reset();
    summaryAsked_.reset();
    rowsAsked_.reset();
    summary_.reset();
    found_.reset();
    summaryAgain_ = rowsAgain_ = false;
    // Every shown part is emptied, so the next visit starts blank rather than showing this visit's
    // answers.
    chart_->forget();
    trafficTitle_->setTrailing({});
    inLegend_->setText({});
    outLegend_->setText({});
    topApps_->forget();
    table_->forget();
    // Held until the screen shows again, when it asks afresh.
    refresh_.schedule();
}

void HistoryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden itself (another screen chosen), not with its window: it stops
    // following, and shows nothing of this visit when it comes back.
    if (isHidden())
        letGo();
}

void HistoryView::refresh()
{
    // Following first matters: the read callbacks capture summaryKept_ and rowsKept_, which must
    // exist when they are asked for.
    follow();
    const double now = clock_();
    const HistoryPlan::Period period = HistoryPlan::period(range_, now);
    // Typing asks only for the rows; the chart and the busiest apps are asked
    // for again when the store changes, the period changes or the minute
    // turns.
    askSummary(period, now);
    askRows(period);
    // The footer is rebuilt on each refresh, so a change to the history-days setting shows up
    // here.
    footer_->setText(HistoryPlan::footer(VellPrefs::historyDays(), VellInfo::databasePath()));
}

void HistoryView::askSummary(const HistoryPlan::Period& period, double now)
{
    // The minute is floor(now / 60): now 3599 gives 59 and 3600 gives 60. The key therefore
    // changes when the minute turns, and the next refresh asks again even without looks.
    const Summary::Key key{looks_, store_->revision(), range_, period.start, qint64(std::floor(now / 60))};
    // The same key means this summary was already asked for; its answer is shown or still coming.
    if (summaryAsked_ == key)
        return;
    // A newer ask for the same period would stop the read on its way, and a
    // whole period can take longer to read than looks come: it waits.
    if (summaryAsked_ && summaryAsked_->range == range_ && summaryAsked_->start == period.start &&
        reader_->isWaiting(summaryLane)) {
        summaryAgain_ = true;
        return;
    }
    summaryAsked_ = key;
    // The read captures copies of key, period and now, plus its own share of the follower. It runs
    // on the reader's thread, or at once in snapshot mode.
    reader_->request<Summary>(
        summaryLane,
        [key, period, now, kept = summaryKept_](const StoreReads& reads) {
            const PeriodSummary::Answer a = kept->answer(reads, {period.start, period.bucketMinutes}, now, 8);
            return Summary{key, period, now, a.points, a.chartStart, a.topApps};
        },
        [this](Summary answer) {
            // exchange reads and clears the flag in one step, so looks that came during the read
            // lead to exactly one more refresh.
            if (std::exchange(summaryAgain_, false))
                refresh_.schedule();
            if (answer.key.range != range_ || answer.key.start != HistoryPlan::period(range_, clock_()).start) {
                // Outdated before it came; the change asks again (and so
                // does this, should the period have come back meanwhile).
                summaryAsked_.reset();
                refresh_.schedule();
                return;
            }
            summary_ = std::move(answer);
            showSummary();
        });
}

void HistoryView::askRows(const HistoryPlan::Period& period)
{
    const Found::Key key = rowsKey(period);
    if (rowsAsked_ == key) {
        if (found_)
            showRows(); // the table's cap follows the snapshot switch
        return;
    }
    // Tells whether two keys ask for the same rows. Looks and revision are ignored, so a newer key
    // for the same query still counts as the same.
    const auto sameQuery = [](const Found::Key& a, const Found::Key& b) {
        return a.range == b.range && a.start == b.start && a.search == b.search;
    };
    // The same query is still being read, so it is waited for rather than restarted, as with the
    // summary.
    if (rowsAsked_ && sameQuery(*rowsAsked_, key) && reader_->isWaiting(rowsLane)) {
        rowsAgain_ = true;
        return;
    }
    rowsAsked_ = key;
    reader_->request<Found>(
        rowsLane,
        [key, kept = rowsKept_](const StoreReads& reads) {
            return Found{key, kept->answer(reads, {key.search, key.start, HistoryPlan::queryLimit})};
        },
        [this, sameQuery](Found answer) {
            if (std::exchange(rowsAgain_, false))
                refresh_.schedule();
            // An answer is dropped only when the range, start or search changed. One that is older
            // only by looks or revision is still shown, and rowsAgain_ makes a fresh ask follow.
            if (!sameQuery(answer.key, rowsKey(HistoryPlan::period(range_, clock_())))) {
                rowsAsked_.reset();
                refresh_.schedule();
                return;
            }
            found_ = std::move(answer);
            showRows();
        });
}

void HistoryView::showSummary()
{
    // Called only once summary_ holds an answer.
    const Summary& s = *summary_;
    chart_->setData(s.points, s.chartStart, s.now, s.period.bucketMinutes);
    trafficTitle_->setTrailing(s.period.bucketText);
    // The legend totals are sums over the chart's points, so they cover exactly the buckets drawn.
    ByteSums::Sum in = 0, out = 0;
    for (const TrafficPoint& p : s.points) {
        in += p.bytesIn;
        out += p.bytesOut;
    }
    inLegend_->setText(QStringLiteral("Incoming ") + Fmt::bytes(ByteSums::saturated(in)));
    outLegend_->setText(QStringLiteral("Outgoing ") + Fmt::bytes(ByteSums::saturated(out)));
    topApps_->setApps(s.topApps);
}

void HistoryView::showRows()
{
    // The row cap depends on snapshot mode. askRows calls this again on an unchanged key so the
    // cap follows a mode switch.
    table_->setRows(found_->rows, HistoryPlan::shownRows(VellRender::snapshotMode()));
}

QWidget* ScreenViews::history()
{
    // The screen's factory, built on the shared model, monitor and store.
    return new HistoryView;
}
