/*
 * Builds the window's left column and keeps it in step with the model, the monitor and the store.
 * The Sidebar constructor lays out the header, one SidebarRow per screen, a status panel holding a
 * StatusDot and the rate line, and the credit; clicking a row sets the model's screen. A
 * RefreshScheduler watches the model, monitor and store signals and calls refresh(), which reads
 * the current state again and pushes the selection, the open-alert count, the dot, the status text
 * and the rates. Rows and the dot skip repaints when their state has not changed. The store is
 * held through a QPointer, so once it is gone the alert count reads as zero.
 */
#include "Screens/Sidebar.h"

#include "App/AppModel.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Panel.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"
#include "Monitor/NetMonitor.h"
#include "Screens/VellShape.h"
#include "Store/Fmt.h"
#include "Store/VellStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Recolours a label through the WindowText role of its palette, the role a QLabel draws its text
// with.
void tint(QLabel* label, const QColor& color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

} // namespace

// The monitoring light: green with a glow while monitoring, grey without.
class StatusDot : public QWidget {
public:
    // The zoom scale is read once here; the 8-point dot and its 4-point glow are multiplied by it
    // in paintEvent.
    explicit StatusDot(QWidget* parent) : QWidget(parent), z_(CVZoom::scale())
    {
        // Room around the 8-point dot for its glow.
        setFixedSize(QSize(cvPx(14), cvPx(14)));
    }
    // Repaints only on a real change, because refresh() calls this on every observed signal.
    void setOn(bool on)
    {
        if (on != on_) {
            on_ = on;
            update();
        }
    }
    bool isOn() const { return on_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The dot is centred in the widget; at scale 1 an 8-point dot in the 14-point widget
        // leaves 3 points on each side for the glow.
        const double d = 8 * z_;
        QPainterPath dot;
        dot.addEllipse(QRectF((width() - d) / 2, (height() - d) / 2, d, d));
        const QColor color = on_ ? VellColors::status(CheckStatus::good) : VellColors::systemGray();
        // The glow is drawn first so the solid dot paints over its middle.
        if (on_)
            CVPaint::drawShadow(p, dot, color, 4 * z_);
        p.fillPath(dot, color);
    }

private:
    bool on_ = false;
    double z_;
};

// The icon's colour is given as a function of selected_, white on the highlighted capsule and the
// incoming colour otherwise, rather than as a fixed colour.
SidebarRow::SidebarRow(Screen screen, QWidget* parent) : QAbstractButton(parent), screen_(screen)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(Screens::title(screen));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(cvPx(12), cvPx(8), cvPx(12), cvPx(8));
    row->setSpacing(cvPx(10));
    auto* icon = new CVSymbolView(Screens::symbol(screen), 13,
                                  [this] { return selected_ ? QColor(Qt::white) : VellColors().incoming(); });
    auto* iconFrame = new QWidget;
    iconFrame->setFixedWidth(cvPx(20));
    auto* iconLayout = new QHBoxLayout(iconFrame);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(icon, 0, Qt::AlignCenter);
    row->addWidget(iconFrame);
    title_ = cvPlainLabel(Screens::title(screen), cvFont(13, QFont::DemiBold), VellColors().text(), this);
    row->addWidget(title_);
    row->addStretch(1);
    // Only the Alerts row gets a pill; pill_ stays null on the others, which setCount checks.
    if (screen == Screen::alerts) {
        pill_ = new CVAnodizedPill(QString(), VellColors::systemOrange(), this);
        pill_->hide();
        row->addWidget(pill_);
    }
    // The row is one button: its parts never take the mouse.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // selected_ is already false, but tinted_ is still false, so this call still gives the title
    // its first colour.
    setSelected(false);
}

void SidebarRow::setSelected(bool selected)
{
    // Every look refreshes the sidebar: a row repaints only when its
    // highlight moves.
    if (selected == selected_ && tinted_)
        return;
    tinted_ = true;
    selected_ = selected;
    tint(title_, selected ? QColor(Qt::white) : VellColors().text());
    update();
}

void SidebarRow::setCount(qint64 count)
{
    if (!pill_)
        return;
    // Plain digits, no grouping: "1500".
    pill_->setText(QString::number(count));
    // A count of 0 or less hides the pill; the text is set either way.
    pill_->setVisible(count > 0);
}

bool SidebarRow::hitButton(const QPoint& pos) const
{
    // The hit area is the capsule, not the rectangle, so clicks in the corners outside the rounded
    // ends are ignored; the half-pixel shift tests the centre of the pixel under the mouse.
    return CVPaint::capsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    // Unselected rows draw nothing, and the sidebar's own background shows through.
    if (!selected_)
        return;
    const VellColors pal;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // The fill runs from the accent colour to the accent at 55% alpha; the 1-point inner stroke
    // uses half the height as its radius, so it follows the capsule's rounded ends.
    p.fillPath(CVPaint::capsule(r), CVPaint::vertical(r, pal.accent(), CVPaint::alpha(pal.accent(), 0.55)));
    CVPaint::strokeInside(p, r, r.height() / 2, 1 * CVZoom::scaleOf(this), CVPaint::alpha(Qt::white, 0.35));
}

Sidebar::Sidebar(AppModel& model, NetMonitor& monitor, VellStore* store, QWidget* parent)
    : QWidget(parent), model_(model), monitor_(monitor), store_(store), refresh_(this, [this] { refresh(); })
{
    setFixedWidth(cvPx(236));
    const VellColors pal;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(cvPx(14), cvPx(14), cvPx(14), cvPx(14));
    column->setSpacing(cvPx(4));

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, cvPx(6), 0, cvPx(14));
    // The emblem keeps a few points around it for its shadow.
    headerRow->setSpacing(cvPx(5));
    headerRow->addWidget(new VellEmblem(44, header));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    QLabel* maker = cvPlainLabel(QStringLiteral("CRVN"), cvFont(11, QFont::ExtraBold, 2), pal.incoming(), header);
    QLabel* product = cvPlainLabel(QStringLiteral("Portmoor"), cvFont(17, QFont::ExtraBold), pal.text(), header);
    names->addWidget(maker);
    names->addWidget(product);
    headerRow->addLayout(names);
    headerRow->addStretch(1);
    column->addWidget(header);

    // Rows are added in Screens::allCases order; refresh() finds the Alerts row at index
    // int(Screen::alerts), so that order must match the enum's values.
    for (Screen screen : Screens::allCases) {
        auto* row = new SidebarRow(screen, this);
        connect(row, &QAbstractButton::clicked, this, [this, screen] { model_.setScreen(screen); });
        rows_.append(row);
        column->addWidget(row);
    }
    column->addStretch(1);

    auto* panel = new CVPanel(14, 10, this);
    panel->content()->setSpacing(cvPx(4));
    auto* statusRow = new QHBoxLayout;
    // The dot's widget keeps 3 points of room for its glow on each side.
    statusRow->setSpacing(cvPx(3));
    dot_ = new StatusDot(panel);
    status_ = cvPlainLabel(QString(), cvFont(11.5, QFont::Bold), pal.text(), panel);
    statusRow->addWidget(dot_);
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    panel->content()->addLayout(statusRow);
    rates_ = cvPlainLabel(QString(), cvMono(10.5), pal.dim(), panel);
    panel->content()->addWidget(rates_);
    column->addWidget(panel);

    auto* credit = new QWidget(this);
    auto* creditRow = new QHBoxLayout(credit);
    creditRow->setContentsMargins(0, cvPx(6), 0, 0);
    creditRow->addWidget(new CVLicCredit(credit));
    creditRow->addStretch(1);
    column->addWidget(credit);

    // Each of these signals only schedules a refresh through the scheduler; the values are read
    // again in refresh() rather than taken from the signal.
    refresh_.observe(&model_, &AppModel::screenChanged);
    refresh_.observe(&monitor_, &NetMonitor::runningChanged);
    refresh_.observe(&monitor_, &NetMonitor::rateInChanged);
    refresh_.observe(&monitor_, &NetMonitor::rateOutChanged);
    refresh_.observe(&monitor_, &NetMonitor::openAlertsChanged);
    // A look that raised alerts moves the store's revision.
    refresh_.observe(&monitor_, &NetMonitor::liveChanged);
    // Without a store nothing observes revisions, and refresh() counts zero alerts.
    if (store_)
        refresh_.observe(store_.data(), &VellStore::revisionChanged);
    // Fills the labels and selection once before the first show, since no signal may arrive until
    // later.
    refresh();
}

QString Sidebar::rateLine(double rateIn, double rateOut)
{
    // The arrows are separated by three spaces; each rate is formatted by Fmt::rate.
    return QString::fromUtf8("↓ ") + Fmt::rate(rateIn) + QString::fromUtf8("   ↑ ") + Fmt::rate(rateOut);
}

QString Sidebar::statusText() const
{
    return status_->text();
}

QString Sidebar::rateText() const
{
    return rates_->text();
}

void Sidebar::refresh()
{
    const Screen current = model_.screen();
    for (SidebarRow* row : rows_)
        row->setSelected(row->screen() == current);
    // Without a store there are no alerts to count.
    rows_[int(Screen::alerts)]->setCount(store_ ? store_->openAlertCount() : 0);
    const bool running = monitor_.running();
    dot_->setOn(running);
    status_->setText(running ? tr("Monitoring") : tr("Monitoring paused"));
    rates_->setText(rateLine(monitor_.rateIn(), monitor_.rateOut()));
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    // The background runs from a faint white to a darker shade, and a line one scale unit wide
    // along the right edge separates the column from the content.
    p.fillRect(r, CVPaint::vertical(r, CVPaint::alpha(Qt::white, 0.06), CVPaint::alpha(Qt::black, 0.25)));
    p.fillRect(QRectF(r.right() + 1 - CVZoom::scaleOf(this), r.top(), CVZoom::scaleOf(this), r.height()),
               CVPaint::alpha(Qt::white, 0.08));
}
