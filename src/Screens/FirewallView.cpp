/*
 * Builds the firewall screen once as three panels, then only updates texts and rows from the
 * model. The constructor makes the switch rows from an empty item list, wires every button to hand
 * one FirewallChange to AppModel::applyFirewall, and registers a RefreshScheduler on four model
 * signals. refresh() reapplies label colours, sets the switch rows from the model's security items
 * and busy flags, and rebuilds the app rows only when the entry list differs from the one shown.
 * The view keeps no firewall state except the Switch copies that the last refresh stored.
 */
#include "Screens/FirewallView.h"

#include "App/AppModel.h"
#include "Base/Opener.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Panel.h"
#include "Kit/Zoom.h"
#include "Look/GlassRow.h"
#include "Look/PanelTitle.h"
#include "Look/PendingBlockLabel.h"
#include "Look/VellColors.h"
#include "Screens/ManagementParts.h"
#include "Screens/ScreenViews.h"
#include "Store/FilePanels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using ManagementParts::setTextColor;
using ManagementParts::wrappingText;

namespace {

const QString switchesText = QStringLiteral(
    "macOS includes an Application Firewall that controls which apps may ACCEPT connections from other computers. "
    "Portmoor can switch its options for you using Apple's own tool. macOS asks for an administrator password each "
    "time; Portmoor never sees or stores it.");
const QString appsText = QStringLiteral(
    "These apps have an Allow or Block setting for INCOMING connections. Changing one asks for an administrator "
    "password.");
const QString emptyText = QStringLiteral("No apps listed (or the list couldn't be read).");
const QString outgoingText = QStringLiteral(
    "The macOS Firewall only controls incoming connections. Stopping an app from SENDING data needs a content filter "
    "that Apple approves for each developer (a Network Extension system extension). Portmoor's filter is built and "
    "waiting for that approval. Until it arrives, Block rules are saved and reported but not enforced.");

// Adds an empty panel to the column with its content spacing in scaled pixels; the caller fills
// it.
CVPanel* panel(QVBoxLayout* column, double spacing)
{
    auto* p = new CVPanel(20, 16);
    p->content()->setSpacing(cvPx(spacing));
    column->addWidget(p);
    return p;
}

CVChromeButton* compactButton(const QString& title, QWidget* parent)
{
    return new CVChromeButton(title, false, true, parent);
}

} // namespace

// The zoom scale is read once here and the size fixed from it, so the dot keeps this size
// afterwards.
FirewallDot::FirewallDot(QWidget* parent) : QWidget(parent), z_(CVZoom::scale())
{
    setFixedSize(sizeHint());
}

void FirewallDot::setState(bool known, bool on)
{
    known_ = known;
    on_ = on;
    update();
}

QSize FirewallDot::sizeHint() const
{
    // The dot is 10 points; the rest is room for its glow.
    const int side = qRound(18 * z_);
    return {side, side};
}

void FirewallDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = 10 * z_;
    QPainterPath dot;
    dot.addEllipse(QRectF(QRectF(rect()).center() - QPointF(d / 2, d / 2), QSizeF(d, d)));
    const QColor good = VellColors::status(CheckStatus::good);
    // The glow is drawn before the fill, so the dot covers its centre. Fill colour: on gives the
    // good colour, read but off gives grey, and unread gives grey at 40% opacity.
    if (on_)
        CVPaint::drawShadow(p, dot, good, 4 * z_);
    const QColor gray = VellColors::systemGray();
    p.fillPath(dot, on_ ? good : known_ ? gray : CVPaint::alpha(gray, 0.4));
}

// The flip button's change is worked out from the entry at construction, so a row keeps asking for
// that change until refresh replaces it. The model is captured by reference and must outlive the
// row.
FirewallAppRow::FirewallAppRow(AppModel& model, const FirewallAppEntry& entry, QWidget* parent)
    : QWidget(parent), entry_(entry)
{
    const VellColors pal;
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(cvPx(8));
    name_ = new TextCell(cvFont(12, QFont::DemiBold), pal.text(), Qt::AlignLeft, Qt::ElideRight, content);
    name_->setText(FirewallRows::appName(entry.path));
    // A fixed name width makes the path cells start at the same place in every row.
    name_->setFixedCellWidth(220);
    row->addWidget(name_, 0, Qt::AlignVCenter);
    // A path keeps its start and its file name.
    path_ = new TextCell(cvFont(10.5), pal.dim(), Qt::AlignLeft, Qt::ElideMiddle, content);
    path_->setText(entry.path);
    row->addWidget(path_, 1, Qt::AlignVCenter);
    pill_ = new CVAnodizedPill(FirewallRows::pillText(entry.allow),
                               VellColors::status(entry.allow ? CheckStatus::good : CheckStatus::bad), content);
    row->addWidget(pill_, 0, Qt::AlignVCenter);
    flip_ = compactButton(FirewallRows::flipTitle(entry.allow), content);
    connect(flip_, &CVChromeButton::clicked, this,
            [&model, change = FirewallRows::flipChange(entry)] { model.applyFirewall(change); });
    row->addWidget(flip_, 0, Qt::AlignVCenter);
    remove_ = compactButton(QString::fromUtf8("Remove\u2026"), content);
    connect(remove_, &CVChromeButton::clicked, this,
            [&model, path = entry.path] { model.applyFirewall(FirewallChange::removeApp(path)); });
    row->addWidget(remove_, 0, Qt::AlignVCenter);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new GlassRow(content, false));
}

FirewallView::FirewallView() : FirewallView(AppModel::shared()) {}

FirewallView::FirewallView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(this, [this] { refresh(); })
{
    const VellColors pal;
    QVBoxLayout* column = ManagementParts::scrollingColumn(this);

    CVPanel* switches = panel(column, 10);
    switches->content()->addWidget(new PanelTitle(
        QString::fromUtf8("The firewall built into macOS \u00B7 incoming connections"), QStringLiteral("flame.fill")));
    dimTexts_ << wrappingText(switchesText, cvFont(12), pal.dim(), switches);
    switches->content()->addWidget(dimTexts_.last());
    // An empty item list gives the three rows in screen order, all unread; only their titles and
    // button texts are used here, and refresh() fills in the real state.
    for (const FirewallRows::Switch& s : FirewallRows::switches({})) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        FirewallSwitchRow r{new FirewallDot(content),
                            cvPlainLabel(s.title, cvFont(13, QFont::DemiBold), pal.text(), content),
                            cvPlainLabel({}, cvFont(12, QFont::Bold), pal.dim(), content),
                            compactButton(s.buttonTitle(), content), s};
        row->addWidget(r.dot, 0, Qt::AlignVCenter);
        row->addWidget(r.title, 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addWidget(r.state, 0, Qt::AlignVCenter);
        row->addWidget(r.button, 0, Qt::AlignVCenter);
        // The index is captured, not the Switch: a click reads the state stored by the latest
        // refresh, so the button flips what is shown at that moment.
        const auto index = switches_.size();
        connect(r.button, &CVChromeButton::clicked, this,
                [this, index] { model_.applyFirewall(switches_[index].shown.change()); });
        switches_.append(r);
        switches->content()->addWidget(new GlassRow(content, false));
    }
    auto* actions = new QHBoxLayout;
    openSettings_ = compactButton(QStringLiteral("Open Firewall Settings"), switches);
    // Nothing is said when no pane opens: the rows above already show the state.
    connect(openSettings_, &CVChromeButton::clicked, this, [] { Opener::first(SettingsPane::firewall()); });
    actions->addWidget(openSettings_, 0, Qt::AlignVCenter);
    // Starts without a title; refresh() sets "Read Again" or "Reading…".
    reread_ = compactButton({}, switches);
    connect(reread_, &CVChromeButton::clicked, this, [this] { model_.refreshSecurity(); });
    actions->addWidget(reread_, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    switches->content()->addLayout(actions);

    CVPanel* apps = panel(column, 8);
    appsTitle_ = new PanelTitle(QStringLiteral("Apps in the macOS Firewall list"), QStringLiteral("list.bullet"),
                                FirewallRows::countText(0));
    apps->content()->addWidget(appsTitle_);
    dimTexts_ << wrappingText(appsText, cvFont(11.5), pal.dim(), apps);
    apps->content()->addWidget(dimTexts_.last());
    appList_ = new QVBoxLayout;
    appList_->setSpacing(cvPx(8));
    apps->content()->addLayout(appList_);
    empty_ = cvPlainLabel(emptyText, cvFont(12), pal.dim(), apps);
    // Listed among the dim texts so that every refresh recolours it as well.
    dimTexts_ << empty_;
    apps->content()->addWidget(empty_);
    add_ = compactButton(QString::fromUtf8("Add an App\u2026"), apps);
    add_->setToolTip(QStringLiteral("Adds the app to the macOS Firewall list with incoming connections blocked"));
    connect(add_, &CVChromeButton::clicked, this, [this] { addApp(); });
    apps->content()->addWidget(add_, 0, Qt::AlignLeft);

    CVPanel* outgoing = panel(column, 8);
    outgoing->content()->addWidget(new PanelTitle(
        QString::fromUtf8("Outgoing blocking \u00B7 Portmoor system extension"), QStringLiteral("hand.raised.fill")));
    outgoing->content()->addWidget(new PendingBlockLabel(false, outgoing));
    dimTexts_ << wrappingText(outgoingText, cvFont(12), pal.dim(), outgoing);
    outgoing->content()->addWidget(dimTexts_.last());
    column->addStretch(1);

    // Any of these signals schedules a refresh; the direct call below shows the model's current
    // state at once, without waiting for one.
    refresh_.observe(&model_, &AppModel::securityChanged);
    refresh_.observe(&model_, &AppModel::firewallAppsChanged);
    refresh_.observe(&model_, &AppModel::firewallBusyChanged);
    refresh_.observe(&model_, &AppModel::checkingSecurityChanged);
    refresh();
}

void FirewallView::refreshNow()
{
    // Runs any pending refresh now instead of on a later turn of the event loop.
    refresh_.schedule();
    refresh_.flush();
}

void FirewallView::addApp()
{
    // The chosen app enters the list blocked; the user can allow it afterwards.
    if (const std::optional<QString> path = FilePanels::chooseApp())
        model_.applyFirewall(FirewallChange::blockApp(*path));
}

void FirewallView::refresh()
{
    const VellColors pal;
    // The palette is built afresh on every refresh, so any change in its colours reaches every dim
    // label.
    for (QLabel* text : std::as_const(dimTexts_))
        setTextColor(text, pal.dim());
    const QList<FirewallRows::Switch> now = FirewallRows::switches(model_.security());
    const bool busy = model_.firewallBusy();
    for (qsizetype i = 0; i < switches_.size(); ++i) {
        FirewallSwitchRow& row = switches_[i];
        // Relies on switches() always returning the same three rows in the same order that the
        // constructor used to build switches_.
        row.shown = now[i];
        row.dot->setState(row.shown.known, row.shown.on);
        setTextColor(row.title, pal.text());
        row.state->setText(row.shown.stateWord());
        setTextColor(row.state, pal.dim());
        row.button->setText(row.shown.buttonTitle());
        // Disabled while the switch is unread or while a firewall change is running.
        row.button->setEnabled(row.shown.buttonEnabled(busy));
    }
    reread_->setText(FirewallRows::rereadTitle(model_.checkingSecurity()));

    const QList<FirewallAppEntry>& entries = model_.firewallApps();
    appsTitle_->setTrailing(FirewallRows::countText(entries.size()));
    // Rows are kept only when the counts match and every entry compares equal in order; one entry
    // whose allow flag changed, or a reordering, rebuilds every row.
    bool same = entries.size() == apps_.size();
    for (qsizetype i = 0; same && i < entries.size(); ++i)
        same = apps_[i]->entry() == entries[i];
    if (!same) {
        // Later, not now: a row's own button may be what led here.
        for (FirewallAppRow* row : std::as_const(apps_)) {
            row->hide();
            row->deleteLater();
        }
        apps_.clear();
        for (const FirewallAppEntry& entry : entries) {
            // Created without a parent; adding it to the layout gives it the layout's widget as
            // parent.
            auto* row = new FirewallAppRow(model_, entry);
            appList_->addWidget(row);
            // Shown now, not on the next turn as a layout would: pictures
            // and tests look at once.
            row->show();
            apps_.append(row);
        }
    }
    // The empty note shows only when the list has no entries, not when rows exist.
    empty_->setVisible(entries.isEmpty());
}

QWidget* ScreenViews::firewall()
{
    // A new view on the shared model; the caller takes ownership.
    return new FirewallView;
}
