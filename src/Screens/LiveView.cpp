/*
 * Builds the Live Connections screen and keeps it in step with the monitor and the model. The
 * toolbar controls write into filter_ and schedule a refresh, and the monitor's live, running and
 * last-update signals and the model's selection signal schedule one too. Each refresh filters the
 * monitor's list and caps it at drawnCap. It then hands the connection ids to the keyed row stack,
 * which creates rows through one callback and fills them from listed_ through the other. Last it
 * sets the empty text, the Pause or Resume title and the detail pane.
 */
#include "Screens/LiveView.h"

#include "App/AppModel.h"
#include "Kit/ChromeButton.h"
#include "Kit/Fonts.h"
#include "Kit/SearchField.h"
#include "Kit/Zoom.h"
#include "Look/AppIconView.h"
#include "Look/ChromeSegments.h"
#include "Look/ChromeToggle.h"
#include "Look/VellColors.h"
#include "Monitor/NetMonitor.h"
#include "Screens/AppMenus.h"
#include "Screens/ConnectionDetail.h"
#include "Screens/ListeningPanel.h"
#include "Screens/RuleBadge.h"
#include "Screens/ScreenParts.h"
#include "Screens/ScreenViews.h"
#include "Screens/TextCell.h"
#include "Store/Fmt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Column widths; the destination takes what is left.
constexpr double appWidth = 170;
constexpr double protoWidth = 46;
constexpr double rateWidth = 76;
constexpr double ruleWidth = 104;

// Same order as the cells LiveRow lays out, with the same widths; the width-less destination
// column takes the remaining space.
QList<RowTable::Column> columns()
{
    return {{QObject::tr("App"), appWidth},
            {QObject::tr("Destination · what it is"), std::nullopt},
            {QObject::tr("Proto"), protoWidth},
            {QObject::tr("↓ In"), rateWidth, Qt::AlignRight},
            {QObject::tr("↑ Out"), rateWidth, Qt::AlignRight},
            {QObject::tr("Rule"), ruleWidth}};
}

} // namespace

// The cells go into a fresh content widget left to right in the columns() order, and setConnection
// fills them at the end.
LiveRow::LiveRow(const LiveConnection& conn, QWidget* parent) : GlassRow(new QWidget, false, parent)
{
    const VellColors pal;
    QWidget* box = content();
    auto* line = RowTable::line(box);

    QWidget* appCell = RowTable::fixedCell(appWidth, box);
    auto* appLine = RowTable::line(appCell, 8);
    icon_ = new AppIconView(conn.app, 18, appCell);
    name_ = new TextCell(cvFont(12, QFont::DemiBold), pal.text(), Qt::AlignLeft, Qt::ElideRight, appCell);
    appLine->addWidget(icon_);
    appLine->addWidget(name_, 1);
    line->addWidget(appCell);

    auto* destCell = new QWidget(box);
    auto* destLines = new QVBoxLayout(destCell);
    destLines->setContentsMargins(0, 0, 0, 0);
    destLines->setSpacing(cvPx(1));
    // Both destination lines elide in the middle, so the start and end of a long host or address
    // stay visible.
    destination_ = new TextCell(cvFont(12), pal.text(), Qt::AlignLeft, Qt::ElideMiddle, destCell);
    detail_ = new TextCell(cvFont(10), pal.dim(), Qt::AlignLeft, Qt::ElideMiddle, destCell);
    destLines->addWidget(destination_);
    destLines->addWidget(detail_);
    line->addWidget(destCell, 1);

    proto_ = new TextCell(cvMono(10.5), pal.dim(), Qt::AlignLeft, Qt::ElideRight, box);
    proto_->setFixedCellWidth(protoWidth);
    // Right-aligned rates elide on the left, keeping the end of the text visible in a narrow cell.
    rateIn_ = new TextCell(cvMono(10.5), pal.dim(), Qt::AlignRight, Qt::ElideLeft, box);
    rateIn_->setFixedCellWidth(rateWidth);
    rateOut_ = new TextCell(cvMono(10.5), pal.dim(), Qt::AlignRight, Qt::ElideLeft, box);
    rateOut_->setFixedCellWidth(rateWidth);
    line->addWidget(proto_);
    line->addWidget(rateIn_);
    line->addWidget(rateOut_);

    QWidget* ruleCell = RowTable::fixedCell(ruleWidth, box);
    auto* ruleLine = RowTable::line(ruleCell, 0);
    // Starts with no rule; setConnection below gives it the connection's rule.
    badge_ = new RuleBadge(std::nullopt, ruleCell);
    ruleLine->addWidget(badge_);
    ruleLine->addStretch(1);
    line->addWidget(ruleCell);

    setConnection(conn, pal);
}

void LiveRow::setConnection(const LiveConnection& conn, const VellColors& pal)
{
    conn_ = conn;
    // Compared first, so a refresh of a row showing the same app leaves the icon view untouched.
    if (icon_->app() != conn.app)
        icon_->setApp(conn.app);
    name_->setText(conn.app.name);
    destination_->setText(LiveFilter::destination(conn));
    detail_->setText(LiveFilter::destinationDetail(conn));
    proto_->setText(NetProtos::label(conn.flow.proto));
    rateIn_->setText(Fmt::rate(conn.rateIn));
    // Only a positive rate takes the direction's colour; zero stays dim like the other plain
    // cells.
    rateIn_->setColor(conn.rateIn > 0 ? pal.incoming() : pal.dim());
    rateOut_->setText(Fmt::rate(conn.rateOut));
    rateOut_->setColor(conn.rateOut > 0 ? pal.outgoing() : pal.dim());
    badge_->setRule(conn.rule);
}

QStringList LiveRow::texts() const
{
    // The rule badge is not among these texts.
    return {name_->text(), destination_->text(), detail_->text(), proto_->text(), rateIn_->text(), rateOut_->text()};
}

LiveView::LiveView() : LiveView(AppModel::shared(), NetMonitor::shared()) {}

// rows_ takes table_'s stack, which works because table_ is declared, and so initialised, before
// rows_.
LiveView::LiveView(AppModel& model, NetMonitor& monitor, QWidget* parent)
    : QWidget(parent), model_(model), monitor_(monitor), table_(new RowTable(columns())), rows_(table_->stack()),
      refresh_(this, [this] { refresh(); })
{
    const VellColors pal;
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    const int margin = cvPx(20);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(cvPx(10));
    outer->addWidget(main, 1);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(cvPx(10));
    search_ = new CVSearchField(tr("Search app, host, address or port"), main);
    search_->setMaximumWidth(cvPx(320));
    // At the window's smallest size, with the detail pane open, the field
    // gives way first.
    search_->setMinimumWidth(cvPx(80));
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toolbar->addWidget(search_, 1);
    // The setter only stores the scope and repaints the picker; the list changes on the scheduled
    // refresh, so several quick changes cost one refresh.
    scope_ = ChromeSegments::make<QString>(
        LiveFilter::scopes(), [this] { return filter_.scope; },
        [this](const QString& scope) {
            filter_.scope = scope;
            scope_->update();
            refresh_.schedule();
        },
        main);
    toolbar->addWidget(scope_);
    loopback_ = new ChromeToggle(
        tr("This Mac (loopback)"), [this] { return filter_.showLoopback; },
        [this](bool on) {
            filter_.showLoopback = on;
            loopback_->update();
            refresh_.schedule();
        },
        main);
    loopback_->setFixedWidth(cvPx(190));
    toolbar->addWidget(loopback_);
    toolbar->addStretch(0);
    pause_ = new CVChromeButton(tr("Pause"), false, true, main);
    toolbar->addWidget(pause_);
    column->addLayout(toolbar);

    table_->setParent(main);
    column->addWidget(table_, 1);

    listening_ = new ListeningPanel(&monitor_, main);
    column->addWidget(listening_);

    detailFrame_ = new QWidget(this);
    auto* detailColumn = new QVBoxLayout(detailFrame_);
    detailColumn->setContentsMargins(0, margin, margin, margin);
    // 330 scaled pixels of content plus the right margin, because the pane's layout has no left
    // margin.
    detailFrame_->setFixedWidth(cvPx(330) + margin);
    // Stays hidden until a refresh finds the selected row among the filtered ones.
    detailFrame_->hide();
    outer->addWidget(detailFrame_, 0, Qt::AlignTop);

    connect(search_, &CVSearchField::textChanged, this, [this](const QString& text) {
        filter_.search = text;
        refresh_.schedule();
    });
    connect(pause_, &QAbstractButton::clicked, this, [this] { AppCommands::pauseOrResume(monitor_); });
    refresh_.observe(&monitor_, &NetMonitor::liveChanged);
    refresh_.observe(&monitor_, &NetMonitor::runningChanged);
    refresh_.observe(&monitor_, &NetMonitor::lastUpdateChanged);
    refresh_.observe(&model_, &AppModel::selectedLiveChanged);
    // One immediate refresh, so the first paint already shows rows instead of waiting for a
    // signal.
    refresh();
}

void LiveView::refresh()
{
    // Read afresh on each refresh so palette changes reach the rows; kept in a member because the
    // fill callback also runs for rows filled later.
    pal_ = VellColors();
    const QList<LiveConnection> filtered = LiveFilter::apply(monitor_.live(), filter_);
    // For example, 650 filtered rows give 400 drawn, while 120 give 120.
    const qsizetype drawn = std::min<qsizetype>(filtered.size(), LiveFilter::drawnCap);
    listed_ = filtered.mid(0, drawn);
    QStringList keys;
    keys.reserve(drawn);
    for (const LiveConnection& conn : std::as_const(listed_))
        keys.append(conn.id);
    // Cached for the fill callback, which marks the row with this id as selected.
    selectedID_ = model_.selectedLive();
    rows_.sync(
        keys,
        [this] {
            // A new row starts from an empty connection until the fill callback sets the real one.
            // The click handler reads connection() when clicked, so a reused row selects whatever
            // it shows at that moment.
            auto* row = new LiveRow(LiveConnection{}, table_->stack());
            connect(row, &GlassRow::clicked, this, [this, row] { model_.setSelectedLive(row->connection().id); });
            return row;
        },
        [this](LiveRow* row, qsizetype i) {
            const LiveConnection& conn = listed_[i];
            row->setConnection(conn, pal_);
            row->setSelected(selectedID_ == conn.id);
        });

    // Set only when nothing passes the filter, not when rows are merely cut off by the cap.
    table_->setEmptyText(filtered.isEmpty() ? std::optional(LiveFilter::emptyText(monitor_.lastUpdate()))
                                            : std::nullopt);
    const QString pauseTitle = monitor_.running() ? tr("Pause") : tr("Resume");
    // Changed only when the title flips, so the toolbar lays itself out again only then.
    if (pause_->text() != pauseTitle) {
        pause_->setText(pauseTitle);
        pause_->updateGeometry();
    }

    // The pane follows the selection while its row passes the filter, drawn
    // or not; the selection itself stays when the row goes.
    const std::optional<LiveConnection> selected = LiveFilter::selected(filtered, selectedID_);
    if (selected) {
        // Built on the first selection and kept afterwards, only hidden while nothing is selected.
        if (!detail_) {
            detail_ = new ConnectionDetail(*selected, model_, detailFrame_);
            detailFrame_->layout()->addWidget(detail_);
        }
        detail_->setConnection(*selected);
    }
    detailFrame_->setVisible(selected.has_value());
}

// The controls are set to match and one refresh is scheduled rather than run at once.
void LiveView::setFilter(const LiveFilter::Filter& filter)
{
    filter_ = filter;
    search_->setText(filter.search);
    scope_->update();
    loopback_->update();
    refresh_.schedule();
}

// Each call builds a new screen on the shared model and monitor, with the default filter.
QWidget* ScreenViews::live()
{
    return new LiveView();
}
