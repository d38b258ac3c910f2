/*
 * Shows the Apps screen as a table of AppsRow. refresh reads the apps from kept_, filters them
 * with AppsFilter and syncs the rows by app key. Refreshes are scheduled on monitor updates, store
 * revisions and selection changes, and on edits of the segment or the search. The fill callback of
 * rows_.sync may run later for rows scrolled into view, so refresh first stores listed_, now_ and
 * selected_ as the snapshot it fills from. Each row's buttons call the model directly.
 */
#include "Screens/AppsView.h"

#include "App/AppModel.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/SearchField.h"
#include "Kit/Zoom.h"
#include "Look/AppIconView.h"
#include "Look/ChromeSegments.h"
#include "Look/VellColors.h"
#include "Monitor/NetMonitor.h"
#include "Screens/AppsFilter.h"
#include "Screens/ScreenParts.h"
#include "Screens/ScreenViews.h"
#include "Screens/TextCell.h"
#include "Shared/WallClock.h"
#include "Store/Fmt.h"
#include "Store/VellStore.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// These widths serve both the column heads in columns() and the row cells, which keeps them lined
// up. The totals column has no fixed width (nullopt) and takes the rest, matching the stretch of
// totals_.
constexpr double appWidth = 230;
constexpr double statusWidth = 120;
constexpr double firstSeenWidth = 170;
constexpr double lastSeenWidth = 90;
constexpr double actionsWidth = 240;

QList<RowTable::Column> columns()
{
    return {{QObject::tr("App"), appWidth},
            {QObject::tr("Status"), statusWidth},
            {QObject::tr("First seen"), firstSeenWidth},
            {QObject::tr("Last seen"), lastSeenWidth},
            {QObject::tr("Total ↓ / ↑"), std::nullopt},
            {QString(), actionsWidth}};
}

} // namespace

// Builds the cells left to right in the order and widths of columns(). The button handlers read
// app_ when clicked, so they act on whatever app setApp last gave the row.
AppsRow::AppsRow(AppModel& model, QWidget* parent) : GlassRow(new QWidget, false, parent), model_(model)
{
    const VellColors pal;
    QWidget* box = content();
    auto* line = RowTable::line(box);

    QWidget* appCell = RowTable::fixedCell(appWidth, box);
    auto* appLine = RowTable::line(appCell, 8);
    icon_ = new AppIconView(AppIdentity(), 22, appCell);
    appLine->addWidget(icon_);
    auto* names = new QVBoxLayout;
    names->setSpacing(cvPx(1));
    name_ = new TextCell(cvFont(12.5, QFont::DemiBold), pal.text(), Qt::AlignLeft, Qt::ElideRight, appCell);
    kind_ = new TextCell(cvFont(10), pal.dim(), Qt::AlignLeft, Qt::ElideRight, appCell);
    names->addWidget(name_);
    names->addWidget(kind_);
    appLine->addLayout(names, 1);
    line->addWidget(appCell);

    QWidget* statusCell = RowTable::fixedCell(statusWidth, box);
    auto* statusLine = RowTable::line(statusCell, 0);
    pill_ = new CVAnodizedPill({}, pal.dim(), statusCell);
    statusLine->addWidget(pill_);
    statusLine->addStretch(1);
    line->addWidget(statusCell);

    firstSeen_ = new TextCell(cvFont(11), pal.dim(), Qt::AlignLeft, Qt::ElideRight, box);
    firstSeen_->setFixedCellWidth(firstSeenWidth);
    lastSeen_ = new TextCell(cvFont(11), pal.dim(), Qt::AlignLeft, Qt::ElideRight, box);
    lastSeen_->setFixedCellWidth(lastSeenWidth);
    totals_ = new TextCell(cvMono(10.5), pal.dim(), Qt::AlignLeft, Qt::ElideRight, box);
    line->addWidget(firstSeen_);
    line->addWidget(lastSeen_);
    line->addWidget(totals_, 1);

    QWidget* actions = RowTable::fixedCell(actionsWidth, box);
    auto* buttons = RowTable::line(actions, 6);
    buttons->addStretch(1);
    allow_ = new CVChromeButton(tr("Allow"), false, true, actions);
    suspicious_ = new CVChromeButton(tr("Suspicious"), false, true, actions);
    rule_ = new CVChromeButton(tr("Rule…"), false, true, actions);
    buttons->addWidget(allow_);
    buttons->addWidget(suspicious_);
    buttons->addWidget(rule_);
    line->addWidget(actions);

    connect(allow_, &QAbstractButton::clicked, this, [this] { model_.setAppStatus(app_, AppStatus::allowed); });
    connect(suspicious_, &QAbstractButton::clicked, this, [this] { model_.setAppStatus(app_, AppStatus::suspicious); });
    connect(rule_, &QAbstractButton::clicked, this, [this] { model_.newRule(AppsFilter::ruleFor(app_)); });
}

void AppsRow::setApp(const AppRecord& app, double now)
{
    // A default AppRecord has an empty key, so an empty app_.key means setApp has not run yet, and
    // every part is written regardless of the comparisons.
    const bool first = app_.key.isEmpty();
    const AppIdentity identity = app.identity();
    if (first || icon_->app() != identity)
        icon_->setApp(identity);
    name_->setText(app.name);
    kind_->setText(AppsFilter::kindLine(app));
    // The pill, its colour and the button visibility change only with the status, so they are
    // rewritten only when the status differs from the previous app_.
    if (first || app.status != app_.status) {
        pill_->setText(AppsFilter::pillText(app.status));
        pill_->setColor(VellColors::appStatus(app.status));
        const AppsFilter::Buttons shown = AppsFilter::buttons(app.status);
        allow_->setVisible(shown.allow);
        suspicious_->setVisible(shown.suspicious);
        rule_->setVisible(shown.rule);
    }
    if (first || app.firstSeen != app_.firstSeen)
        firstSeen_->setText(Fmt::dateTime(app.firstSeen));
    // "Last seen" depends on now and the totals move with each monitor look, so both are rewritten
    // on every call.
    lastSeen_->setText(Fmt::ago(app.lastSeen, now));
    totals_->setText(AppsFilter::totals(app));
    // app_ is replaced last because every comparison above reads the previous record.
    app_ = app;
}

QStringList AppsRow::texts() const
{
    return {name_->text(), kind_->text(), pill_->text(), firstSeen_->text(), lastSeen_->text(), totals_->text()};
}

AppsView::AppsView() : AppsView(AppModel::shared(), NetMonitor::shared(), *VellStore::shared()) {}

AppsView::AppsView(AppModel& model, VellStore& store, QWidget* parent)
    : AppsView(model, NetMonitor::shared(), store, parent)
{
}

AppsView::AppsView(AppModel& model, NetMonitor& monitor, VellStore& store, QWidget* parent)
    : QWidget(parent), model_(model), store_(store), kept_(store), table_(new RowTable(columns())),
      rows_(table_->stack()), refresh_(this, [this] { refresh(); })
{
    const VellColors pal;
    auto* column = new QVBoxLayout(this);
    const int margin = cvPx(20);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(cvPx(10));

    auto* top = new QHBoxLayout;
    top->setSpacing(cvPx(10));
    searchField_ = new CVSearchField(tr("Search apps"), this);
    searchField_->setMaximumWidth(cvPx(280));
    searchField_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    top->addWidget(searchField_, 1);
    // The labels start from a count of 0, and the first refresh replaces them with the real count.
    // The getter reads filter_, so the segments always show the current value.
    segments_ = ChromeSegments::make<QString>(
        AppsFilter::segments(0), [this] { return filter_; },
        [this](const QString& value) {
            filter_ = value;
            segments_->update();
            refresh_.schedule();
        },
        this);
    top->addWidget(segments_);
    top->addStretch(0);
    column->addLayout(top);

    // table_ was created without a parent in the initializer list and is adopted here, before it
    // is added to the layout.
    table_->setParent(this);
    column->addWidget(table_, 1);

    column->addWidget(ScreenParts::wrappingText(AppsFilter::footnote(), cvFont(11), pal.dim(), this));

    connect(searchField_, &CVSearchField::textChanged, this, [this](const QString& text) {
        search_ = text;
        refresh_.schedule();
    });
    refresh_.observe(&monitor, &NetMonitor::lastUpdateChanged);
    // A look's writes are read app by app; anything else is read whole.
    connect(&store_, &VellStore::revisionChanged, this, [this] { kept_.forget(); });
    refresh_.observe(&store_, &VellStore::revisionChanged);
    refresh_.observe(&model_, &AppModel::selectedAppChanged);
    // Fills the list at once instead of waiting for the first signal.
    refresh();
}

void AppsView::refresh()
{
    const QList<AppRecord>& apps = kept_.answer();
    const double now = WallClock::now();
    QStringList labels;
    // The labels are rebuilt on every refresh so "All N" follows the stored count: with 37 apps it
    // reads "All 37".
    for (const auto& segment : AppsFilter::segments(apps.size()))
        labels.append(segment.second);
    segments_->setLabels(labels);

    // listed_ and now_ are kept as members because the fill lambda below may run for a row
    // scrolled into view after this call returns.
    listed_ = AppsFilter::apply(apps, filter_, search_);
    now_ = now;
    QStringList keys;
    keys.reserve(listed_.size());
    for (const AppRecord& app : std::as_const(listed_))
        keys.append(app.key);
    selected_ = model_.selectedApp();
    rows_.sync(
        keys,
        [this] {
            auto* row = new AppsRow(model_, table_->stack());
            // The click handler reads row->app().key when clicked, so a row that is later refilled
            // with another app selects that app.
            connect(row, &GlassRow::clicked, this, [this, row] { model_.setSelectedApp(row->app().key); });
            return row;
        },
        [this](AppsRow* row, qsizetype i) {
            const AppRecord& app = listed_[i];
            row->setApp(app, now_);
            row->setSelected(selected_ == app.key);
        });

    // The empty text is set only when nothing passes. Its wording depends on whether the store
    // holds any apps at all, not on how many passed.
    table_->setEmptyText(listed_.isEmpty() ? std::optional(AppsFilter::emptyText(apps.size())) : std::nullopt);
}

void AppsView::setFilter(const QString& filter, const QString& search)
{
    filter_ = filter;
    search_ = search;
    // The field and the segments are updated here because filter_ and search_ are the screen's own
    // state and the controls do not read them back by themselves.
    searchField_->setText(search);
    segments_->update();
    refresh_.schedule();
}

QWidget* ScreenViews::apps()
{
    return new AppsView();
}
