/*
 * Builds the dashboard screen and keeps it current. The constructor lays out the traffic panel,
 * four stat tiles, the Security Check summary, the busiest-apps and latest-alerts panels, then
 * registers every monitor, model, store and setting signal with the refresh scheduler. On each
 * refresh, refresh() reads the store once, runs the figures through DashboardFigures and pushes
 * them into long-lived widgets. Keyed row stacks reuse rows by app key or alert id. BusyAppRow and
 * SecurityLine are the custom rows it fills; the open-alerts tile is rebuilt whenever its tint has
 * to change.
 */
#include "Screens/DashboardView.h"

#include "App/AppModel.h"
#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Panel.h"
#include "Kit/Zoom.h"
#include "Look/GlowGraph.h"
#include "Look/PanelTitle.h"
#include "Look/RingGauge.h"
#include "Look/ScrollIf.h"
#include "Look/StatTile.h"
#include "Look/VellColors.h"
#include "Monitor/NetMonitor.h"
#include "Screens/AlertRow.h"
#include "Screens/DashboardFigures.h"
#include "Screens/ScreenParts.h"
#include "Screens/ScreenViews.h"
#include "Screens/TextCell.h"
#include "Shared/WallClock.h"
#include "Store/Fmt.h"
#include "Store/VellStore.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Sized to match the first six counted items that DashboardFigures::securityRows returns; refresh
// shows or hides these prebuilt lines rather than creating them.
constexpr int securityRowCap = 6;
// Busiest apps and latest alerts are capped separately, at six and five rows.
constexpr qint64 busiestCap = 6;
constexpr qint64 latestAlertsCap = 5;

QLabel* dimText(const QString& text, QWidget* parent)
{
    auto* label = ScreenParts::wrappingText(text, cvFont(12), VellColors().dim(), parent);
    return label;
}

// Lets refresh hand over the waiting text every time while touching the label only when the text
// really differs.
void setIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// The busiest app's bar: two capsules, incoming then outgoing, starting at
// the leading edge, with a glow in the incoming colour.
class BusyBar : public QWidget {
public:
    // The zoom scale is read once here and used for the glow radius of every paint.
    explicit BusyBar(QWidget* parent) : QWidget(parent), z_(CVZoom::scale())
    {
        setFixedHeight(cvPx(6));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setShare(const BusyApp& app, ByteSums::Sum largest)
    {
        // Refreshes that bring the same figures cause no repaint.
        if (app == app_ && largest == largest_)
            return;
        app_ = app;
        largest_ = largest;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VellColors pal;
        // The split is worked out from the current width at paint time, so a resize rescales the
        // bar without another setShare call.
        const DashboardFigures::Bar bar = DashboardFigures::bar(app_, largest_, width());
        const double h = height();
        const QRectF in(0, 0, bar.incoming, h);
        // The outgoing capsule starts where the incoming one ends, so the two parts touch.
        const QRectF out(bar.incoming, 0, bar.outgoing, h);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath both = CVPaint::capsule(in);
        both.addPath(CVPaint::capsule(out));
        // One shadow in the incoming colour is cast under the joined outline and drawn before the
        // fills, so both capsules cover it.
        CVPaint::drawShadow(p, both, CVPaint::alpha(pal.incoming(), 0.6), 3 * z_);
        p.fillPath(CVPaint::capsule(in), pal.incoming());
        p.fillPath(CVPaint::capsule(out), pal.outgoing());
    }

private:
    BusyApp app_;
    // Starts at 1, the same floor as largestTotal, so an unset bar never divides by zero.
    ByteSums::Sum largest_ = 1;
    double z_;
};

BusyAppRow::BusyAppRow(QWidget* parent) : QWidget(parent)
{
    const VellColors pal;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(cvPx(3));
    auto* line = new QHBoxLayout;
    name_ = new TextCell(cvFont(12, QFont::DemiBold), pal.text(), Qt::AlignLeft, Qt::ElideRight, this);
    // The byte text elides from the left while the name elides from the right. With the name's
    // stretch of 1, the name gives way first when room is short.
    bytes_ = new TextCell(cvMono(10.5), pal.dim(), Qt::AlignRight, Qt::ElideLeft, this);
    bytes_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    line->addWidget(name_, 1);
    line->addWidget(bytes_);
    column->addLayout(line);
    bar_ = new BusyBar(this);
    column->addWidget(bar_);
}

void BusyAppRow::setApp(const BusyApp& app, ByteSums::Sum largest)
{
    app_ = app;
    name_->setText(app.name);
    bytes_->setText(DashboardFigures::busyBytes(app));
    // Texts are reset on every call; the bar repaints only when its share changed.
    bar_->setShare(app, largest);
}

QString BusyAppRow::bytesText() const
{
    return bytes_->text();
}

SecurityLine::SecurityLine(QWidget* parent)
    : QWidget(parent), titleFont_(cvFont(11.5, QFont::DemiBold)), stateFont_(cvFont(11)), z_(CVZoom::scale())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SecurityLine::setItem(const QString& title, const QString& state, const QColor& status)
{
    // Unchanged input skips updateGeometry, which would otherwise make the layout recompute on
    // every refresh.
    if (title == title_ && state == state_ && status == status_)
        return;
    title_ = title;
    state_ = state;
    status_ = status;
    // sizeHint depends on the title and state widths, so the layout must be told when they change.
    updateGeometry();
    update();
}

QSize SecurityLine::sizeHint() const
{
    const double h = std::max(QFontMetricsF(titleFont_).height(), 8 * z_);
    // The width is the dot plus its gaps, scaled by zoom, plus both texts at their full width. The
    // height is the title line, but never less than the dot.
    const double w = (8 + 6 + 4 + 6) * z_ + QFontMetricsF(titleFont_).horizontalAdvance(title_) +
                     QFontMetricsF(stateFont_).horizontalAdvance(state_);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize SecurityLine::minimumSizeHint() const
{
    // A minimum width of 0 lets the layout squeeze the line; paintEvent then elides the texts.
    return QSize(0, sizeHint().height());
}

void SecurityLine::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double dot = 8 * z_;
    QPainterPath circle;
    circle.addEllipse(QRectF(0, r.center().y() - dot / 2, dot, dot));
    CVPaint::drawShadow(p, circle, status_, 3 * z_);
    p.fillPath(circle, status_);

    // The state keeps its room first; the title gives way when both do not fit.
    const double x = dot + 6 * z_;
    const double room = r.width() - x;
    const QFontMetricsF stateMetrics(stateFont_);
    // The state is capped at half the room. With room 200 and a state 130 wide, the state gets 100
    // and the title gets 96 at zoom 1 (200 - 100 - 4).
    const double stateWidth = std::min(stateMetrics.horizontalAdvance(state_), std::max(0.0, room / 2));
    const double titleRoom = std::max(0.0, room - stateWidth - 4 * z_);
    p.setFont(titleFont_);
    p.setPen(pal.text());
    p.drawText(QRectF(x, 0, titleRoom, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont_).elidedText(title_, Qt::ElideRight, titleRoom));
    p.setFont(stateFont_);
    p.setPen(pal.dim());
    p.drawText(QRectF(r.width() - stateWidth, 0, stateWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter,
               stateMetrics.elidedText(state_, Qt::ElideRight, stateWidth));
}

// Uses the application-wide model, monitor and store.
DashboardView::DashboardView() : DashboardView(AppModel::shared(), NetMonitor::shared(), *VellStore::shared()) {}

DashboardView::DashboardView(AppModel& model, NetMonitor& monitor, VellStore& store, QWidget* parent)
    : QWidget(parent), model_(model), monitor_(monitor), store_(store), busyStack_(new RowStack(8)),
      busyRows_(busyStack_), alertStack_(new RowStack(8)), alertRows_(alertStack_),
      refresh_(this, [this] { refresh(); })
{
    const VellColors pal;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    const int margin = cvPx(20);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(cvPx(16));
    outer->addWidget(new ScrollIf(page, Qt::Vertical, this));

    auto* traffic = new CVPanel(22, 16, page);
    traffic->content()->setSpacing(cvPx(10));
    trafficTitle_ = new PanelTitle(tr("Live network traffic"), QStringLiteral("waveform.path.ecg"), {}, traffic);
    graph_ = new GlowGraph(Fmt::rate, 190, true, traffic);
    traffic->content()->addWidget(trafficTitle_);
    traffic->content()->addWidget(graph_);
    column->addWidget(traffic);

    tileRow_ = new QHBoxLayout;
    tileRow_->setSpacing(cvPx(14));
    // All four tiles start untinted, matching alertsTinted_ being false.
    for (int i = 0; i < 4; ++i) {
        tiles_.append(makeTile(i, false));
        tileRow_->addWidget(tiles_.last(), 1);
    }
    column->addLayout(tileRow_);

    auto* pair = new QHBoxLayout;
    pair->setSpacing(cvPx(14));
    auto* security = new CVPanel(20, 16, page);
    security->content()->setSpacing(cvPx(10));
    security->content()->addWidget(new PanelTitle(tr("Mac Security Check"), QStringLiteral("checkmark.seal.fill"), {},
                                                  security));
    auto* summary = new QHBoxLayout;
    summary->setSpacing(cvPx(18));
    // A placeholder gauge; the refresh() call at the end of the constructor sets the real score.
    gauge_ = new RingGauge(0, DashboardFigures::gaugeLabel({}), tr("LOOK GOOD"), 120, security);
    summary->addWidget(gauge_, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(cvPx(6));
    for (int i = 0; i < securityRowCap; ++i) {
        securityLines_.append(new SecurityLine(security));
        // Lines stay hidden until refresh has an item for them.
        securityLines_.last()->hide();
        lines->addWidget(securityLines_.last());
    }
    waiting_ = dimText({}, security);
    lines->addWidget(waiting_);
    openSecurity_ = new CVChromeButton(tr("Open Security Check"), false, true, security);
    lines->addSpacing(cvPx(4));
    lines->addWidget(openSecurity_, 0, Qt::AlignLeft);
    summary->addLayout(lines, 1);
    security->content()->addLayout(summary);
    pair->addWidget(security, 1, Qt::AlignTop);

    auto* busiest = new CVPanel(20, 16, page);
    busiest->content()->setSpacing(cvPx(8));
    busiest->content()->addWidget(new PanelTitle(tr("Busiest apps · last hour"), QStringLiteral("chart.bar.fill"), {},
                                                 busiest));
    busyEmpty_ = dimText(tr("No traffic recorded in the last hour yet."), busiest);
    busiest->content()->addWidget(busyEmpty_);
    // Here the stack created in the initializer list gets its parent panel.
    busyStack_->setParent(busiest);
    busiest->content()->addWidget(busyStack_);
    pair->addWidget(busiest, 1, Qt::AlignTop);
    column->addLayout(pair);

    auto* alerts = new CVPanel(20, 16, page);
    alerts->content()->setSpacing(cvPx(8));
    alerts->content()->addWidget(new PanelTitle(tr("Latest alerts"), QStringLiteral("bell.fill"), {}, alerts));
    alertsEmpty_ = dimText(tr("No alerts yet."), alerts);
    alerts->content()->addWidget(alertsEmpty_);
    alertStack_->setParent(alerts);
    alerts->content()->addWidget(alertStack_);
    column->addWidget(alerts);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(cvPx(10));
    footer->addWidget(new CVSymbolView(
                          QStringLiteral("info.circle"), 11.5, [] { return VellColors().dim(); }, page),
                      0, Qt::AlignTop);
    footer->addWidget(ScreenParts::wrappingText(VellInfo::honestyLine, cvFont(11.5), pal.dim(), page), 1);
    column->addLayout(footer);
    column->addStretch(1);

    connect(openSecurity_, &QAbstractButton::clicked, this, [this] { model_.setScreen(Screen::security); });

    // Any of these signals, or a change to the poll setting, leads the scheduler to call
    // refresh().
    refresh_.observe(&monitor_, &NetMonitor::liveChanged);
    refresh_.observe(&monitor_, &NetMonitor::listeningChanged);
    refresh_.observe(&monitor_, &NetMonitor::graphChanged);
    refresh_.observe(&monitor_, &NetMonitor::runningChanged);
    refresh_.observe(&model_, &AppModel::securityChanged);
    refresh_.observe(&model_, &AppModel::checkingSecurityChanged);
    refresh_.observe(&store_, &VellStore::revisionChanged);
    refresh_.observeSetting(VellPrefs::pollKey);
    // One refresh right away so the screen shows figures before any signal arrives.
    refresh();
}

StatTile* DashboardView::makeTile(int index, bool tinted)
{
    // Builds the tile from zero figures and an open-alert count of 1 or 0, so tiles() chooses the
    // title, symbol, note and tint. A tinted request gives count 1, orange true and the system
    // orange tint. refresh overwrites the value and note.
    const DashboardFigures::Tile tile = DashboardFigures::tiles({}, 0, tinted ? 1 : 0)[index];
    const std::optional<QColor> tint = tile.orange ? std::optional<QColor>(VellColors::systemOrange()) : std::nullopt;
    return new StatTile(tile.title, tile.value, tile.symbol, tint, tile.note, this);
}

QList<SecurityLine*> DashboardView::securityLines() const
{
    QList<SecurityLine*> shown;
    for (SecurityLine* line : securityLines_) {
        // isHidden reflects the explicit hide from refresh, even while the whole window is not
        // shown.
        if (!line->isHidden())
            shown.append(line);
    }
    return shown;
}

void DashboardView::refresh()
{
    // A single timestamp anchors the one-hour window for the whole refresh.
    const double now = WallClock::now();
    trafficTitle_->setTrailing(DashboardFigures::trafficTrailing(monitor_.running(), VellPrefs::pollSeconds()));
    graph_->setPointsFrom(monitor_.graph());

    // Each store figure is read once for this refresh. The busiest apps of
    // the last hour are kept by the store from its own writes: a look adds
    // hundreds of history rows, and reading the hour's rows again after
    // every look would cost more with every minute of a busy hour.
    const qint64 openAlerts = store_.openAlertCount();
    const qint64 appCount = store_.appCount();
    // The last 3600 seconds before now, at most six apps.
    const QList<BusyApp> busiest = store_.recentTopApps(3600, now, busiestCap);
    const QList<VellAlert> latest = store_.alerts(latestAlertsCap, false);

    const auto figures = DashboardFigures::live(monitor_.live(), monitor_.listening());
    const QList<DashboardFigures::Tile> tiles = DashboardFigures::tiles(figures, appCount, openAlerts);
    // Index 2 is the open-alerts tile. A tile keeps its tint from construction, so a change of
    // tint swaps in a new tile.
    if (tiles[2].orange != alertsTinted_) {
        // A tile keeps the tint it was made with.
        alertsTinted_ = tiles[2].orange;
        StatTile* fresh = makeTile(2, alertsTinted_);
        // replaceWidget returns the layout item that held the old tile; the item is deleted here
        // and the old tile on the next line.
        delete tileRow_->replaceWidget(tiles_[2], fresh);
        delete tiles_[2];
        tiles_[2] = fresh;
    }
    for (int i = 0; i < tiles.size(); ++i) {
        tiles_[i]->setValue(tiles[i].value);
        tiles_[i]->setNote(tiles[i].note);
    }

    const SecurityCheck::Score score = model_.securityScore();
    gauge_->setValue(DashboardFigures::gaugeValue(score));
    gauge_->setLabel(DashboardFigures::gaugeLabel(score));
    const QList<SecurityItem> items = DashboardFigures::securityRows(model_.security());
    // All six lines are visited: the first items.size() are filled and shown, and the rest are
    // hidden with their old contents left in place.
    for (int i = 0; i < securityLines_.size(); ++i) {
        if (i < items.size())
            securityLines_[i]->setItem(items[i].title, items[i].state, VellColors::status(items[i].status));
        securityLines_[i]->setVisible(i < items.size());
    }
    const std::optional<QString> waiting = DashboardFigures::securityWaiting(model_.security(),
                                                                             model_.checkingSecurity());
    // After a finished check the label gets an empty text as well as being hidden.
    setIfChanged(waiting_, waiting.value_or(QString()));
    waiting_->setVisible(waiting.has_value());

    busyEmpty_->setVisible(busiest.isEmpty());
    // One largest total for all rows, so their bars compare on the same scale.
    const ByteSums::Sum largest = DashboardFigures::largestTotal(busiest);
    QStringList busyKeys;
    // Each row is keyed by app key: the first lambda builds a row and the second fills the row at
    // index i with busiest[i].
    for (const BusyApp& app : busiest)
        busyKeys.append(app.key);
    busyRows_.sync(
        busyKeys, [this] { return new BusyAppRow(busyStack_); },
        [&](BusyAppRow* row, qsizetype i) { row->setApp(busiest[i], largest); });

    alertsEmpty_->setVisible(latest.isEmpty());
    QStringList alertKeys;
    // Alerts are keyed by id as text.
    for (const VellAlert& alert : latest)
        alertKeys.append(QString::number(alert.id));
    alertRows_.sync(
        alertKeys, [this] { return new AlertRow(VellAlert(), true, model_, alertStack_); },
        [&](AlertRow* row, qsizetype i) { row->setAlert(latest[i]); });
}

QWidget* ScreenViews::dashboard()
{
    // The screen factory builds the dashboard on the shared model, monitor and store.
    return new DashboardView();
}
