/*
 * Builds the Settings screen: five panels of switches, an interval slider, a segmented history
 * choice and buttons, reading and writing preferences through Settings::shared and VellPrefs. The
 * controls keep no state of their own. Each switch reads through a getter lambda and writes
 * through a setter, and refresh() re-reads the stored values, recolours the labels from the
 * current palette and repaints the controls. The RefreshScheduler observes every preference key
 * used here, so a write, from this screen or elsewhere, leads back to refresh(). Actions beyond
 * writing a key go to NetMonitor, LoginItem or AppModel: monitoring, login at start-up, history
 * clearing and export.
 */
#include "Screens/SettingsView.h"

#include "App/AppModel.h"
#include "App/LoginItem.h"
#include "Base/Opener.h"
#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Capture/OwnerLookup.h"
#include "Kit/About.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Keys.h"
#include "Kit/Panel.h"
#include "Kit/Zoom.h"
#include "Look/ChromeSegments.h"
#include "Look/ChromeToggle.h"
#include "Look/PanelTitle.h"
#include "Look/VellColors.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "Screens/ManagementParts.h"
#include "Screens/ScreenViews.h"
#include "Screens/SettingsTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

using ManagementParts::setTextColor;
using ManagementParts::wrappingText;

namespace {

const QUrl notificationSettings(QStringLiteral("x-apple.systempreferences:com.apple.Notifications-Settings.extension"));

// Adds a titled panel to the scrolling column and returns it so the caller can fill its content
// layout; spacing is in unzoomed pixels and goes through cvPx.
CVPanel* panel(QVBoxLayout* column, const QString& title, const QString& symbol, double spacing)
{
    auto* p = new CVPanel(20, 16);
    p->content()->setSpacing(cvPx(spacing));
    p->content()->addWidget(new PanelTitle(title, symbol, {}, p));
    column->addWidget(p);
    return p;
}

// The slider in the look of the kit's switches: a faint track, filled in
// the accent up to a light round handle.
QString sliderStyle(const VellColors& pal)
{
    // Sizes are in zoomed pixels for the current zoom. With track 4 and handle 16, the margin of
    // -6px centres the handle on the groove and the radii are 2 and 8.
    const int track = cvPx(4), handle = cvPx(16);
    return QStringLiteral(
               "QSlider::groove:horizontal { height: %1px; border-radius: %2px; background: rgba(255,255,255,40); }"
               "QSlider::sub-page:horizontal { height: %1px; border-radius: %2px; background: %3; }"
               "QSlider::handle:horizontal { width: %4px; height: %4px; margin: -%5px 0; border-radius: %6px;"
               " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #c8ccd0); }")
        .arg(track)
        .arg(track / 2)
        .arg(pal.accent().name())
        .arg(handle)
        .arg((handle - track) / 2)
        .arg(handle / 2);
}

} // namespace

SettingsView::SettingsView() : SettingsView(AppModel::shared(), NetMonitor::shared()) {}

SettingsView::SettingsView(AppModel& model, NetMonitor& monitor, const SettingsDefaults& defaults, QWidget* parent)
    : QWidget(parent), model_(model), monitor_(monitor), defaults_(defaults), refresh_(this, [this] { refresh(); })
{
    const VellColors pal;
    QVBoxLayout* column = ManagementParts::scrollingColumn(this);
    // Each label made here is collected in dimTexts_, so refresh() recolours it with the palette's
    // dim colour.
    auto dimText = [&](const QString& text, double size, QWidget* owner) {
        QLabel* label = wrappingText(text, cvFont(size), pal.dim(), owner);
        dimTexts_ << label;
        return label;
    };

    // Monitoring.
    CVPanel* monitoring = panel(column, QStringLiteral("Monitoring"), QStringLiteral("waveform.path.ecg"), 10);
    // Not made through storedSwitch, because switching it must also start or stop the monitor, not
    // only write the key.
    monitorOn_ = new ChromeToggle(
        QStringLiteral("Watch network connections while Portmoor is open"),
        [this] { return storedBool(VellPrefs::monitorKey, defaults_.monitorOn); },
        [this](bool on) { setMonitoring(on); }, monitoring);
    monitoring->content()->addWidget(monitorOn_);
    auto* intervalRow = new QHBoxLayout;
    interval_ = cvPlainLabel({}, cvFont(12.5, QFont::DemiBold), pal.text(), monitoring);
    // The fixed width keeps the slider from shifting as the label changes between "1 second" and
    // "15 seconds".
    interval_->setFixedWidth(cvPx(200));
    plainTexts_ << interval_;
    intervalRow->addWidget(interval_, 0, Qt::AlignVCenter);
    slider_ = new QSlider(Qt::Horizontal, monitoring);
    slider_->setRange(SettingsTexts::sliderMinimum, SettingsTexts::sliderMaximum);
    slider_->setFixedWidth(cvPx(260));
    // Room for the round handle at every zoom.
    slider_->setFixedHeight(cvPx(22));
    // The first position is set before valueChanged is connected, so building the screen stores
    // nothing.
    slider_->setValue(SettingsTexts::sliderPosition(storedPoll(), VellPrefs::pollSeconds()));
    // Only a user's move writes: refresh() positions the handle with the
    // signals blocked, so showing a stored 0, 1.9 or 20 stores nothing.
    connect(slider_, &QSlider::valueChanged, this, &SettingsView::sliderMoved);
    intervalRow->addWidget(slider_, 0, Qt::AlignVCenter);
    intervalRow->addStretch(1);
    monitoring->content()->addLayout(intervalRow);
    monitoring->content()->addWidget(dimText(
        QStringLiteral(
            "Shorter = smoother graphs and quicker alerts, a little more work for the Mac. 3 seconds suits most Macs."),
        11, monitoring));
    // storedSwitch both creates the toggle and adds it to the panel's content.
    rdns_ = storedSwitch(QStringLiteral("Look up host names (reverse DNS, using your normal DNS server)"),
                         VellPrefs::rdnsKey, defaults_.rdns, monitoring);

    // Menu bar and login.
    CVPanel* menuBar = panel(column, QStringLiteral("Menu bar and login"), QStringLiteral("menubar.rectangle"), 10);
    keepWatching_ = storedSwitch(QStringLiteral("Keep watching when the window is closed (vell icon in the menu bar)"),
                                 VellPrefs::keepWatchingKey, defaults_.keepWatching, menuBar);
    menuBar->content()->addWidget(dimText(
        QStringLiteral("On: closing the window leaves Portmoor watching from the menu bar; choose Quit there (or "
                       "%1) to stop it. Off: closing the window quits.")
            .arg(CVKeys::command(QStringLiteral("Q"))),
        11, menuBar));
    // Writes go through setStartAtLogin, which asks the system and leaves the stored key to
    // LoginItem.
    startAtLogin_ = new ChromeToggle(
        QStringLiteral("Start at login"),
        [this] { return storedBool(VellPrefs::startAtLoginKey, defaults_.startAtLogin); },
        [this](bool on) { setStartAtLogin(on); }, menuBar);
    menuBar->content()->addWidget(startAtLogin_);
    menuBar->content()->addWidget(dimText(
        QString::fromUtf8("Off by default. When on, macOS opens Portmoor when you log in (System Settings \u2192 "
                          "General \u2192 Login Items lists it)."),
        11, menuBar));

    // Alerts.
    CVPanel* alerts = panel(column, QStringLiteral("Alerts"), QStringLiteral("bell.badge.fill"), 10);
    notify_ = storedSwitch(QStringLiteral("Show pop-up warnings in Notification Center"), VellPrefs::notifyKey,
                           defaults_.notify, alerts);
    alerts->content()->addWidget(dimText(
        QString::fromUtf8("If no pop-ups appear, allow them in System Settings \u2192 Notifications \u2192 CRVN "
                          "Portmoor. Alerts always appear inside the app too."),
        11, alerts));
    // Nothing is reported when the pane does not open.
    connect(addButton(QStringLiteral("Open Notification Settings"), false, alerts), &CVChromeButton::clicked, this,
            [] { Opener::open(notificationSettings); });
    // buttons_.last() is the button addButton has just created; addButton only parents it, and
    // placing it is left to the caller.
    alerts->content()->addWidget(buttons_.last(), 0, Qt::AlignLeft);

    // Privacy.
    CVPanel* privacy = panel(column, QStringLiteral("Privacy"), QStringLiteral("hand.raised.square.fill"), 10);
    ownerAuto_ = storedSwitch(QStringLiteral("Look up who owns internet addresses automatically"),
                              VellPrefs::ownerAutoKey, defaults_.ownerAuto, privacy);
    privacy_ = dimText({}, 11, privacy);
    privacy->content()->addWidget(privacy_);

    // History and data.
    CVPanel* dataPanel = panel(column, QStringLiteral("History and data"), QStringLiteral("externaldrive.fill"), 10);
    auto* historyRow = new QHBoxLayout;
    historyRow->setSpacing(cvPx(10));
    QLabel* keep = cvPlainLabel(QStringLiteral("Keep history for"), cvFont(12.5, QFont::DemiBold), pal.text(),
                                dataPanel);
    plainTexts_ << keep;
    historyRow->addWidget(keep, 0, Qt::AlignVCenter);
    // The getter re-reads storage on each call, so the selected segment follows writes made
    // anywhere; the setter writes the chosen days through VellPrefs.
    history_ = ChromeSegments::make<int>(
        SettingsTexts::historyChoices(), [this] { return SettingsTexts::selectedHistory(storedHistoryDays()); },
        [](const int& days) { VellPrefs::setHistoryDays(days); }, dataPanel);
    historyRow->addWidget(history_, 0, Qt::AlignVCenter);
    connect(addButton(QStringLiteral("Clear Old History Now"), false, dataPanel), &CVChromeButton::clicked, this,
            [this] { model_.clearOldHistoryNow(); });
    historyRow->addWidget(buttons_.last(), 0, Qt::AlignVCenter);
    historyRow->addStretch(1);
    dataPanel->content()->addLayout(historyRow);
    retention_ = dimText({}, 11, dataPanel);
    dataPanel->content()->addWidget(retention_);
    database_ = cvPlainLabel({}, cvFont(11.5), pal.dim(), dataPanel);
    database_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path is cut at the panel's edge rather than widening the window;
    // selecting it still copies all of it.
    database_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    dimTexts_ << database_;
    dataPanel->content()->addWidget(database_);
    auto* dataButtons = new QHBoxLayout;
    dataButtons->setSpacing(cvPx(8));
    connect(addButton(QString::fromUtf8("Export Everything\u2026"), true, dataPanel), &CVChromeButton::clicked, this,
            [this] { model_.exportEverything(); });
    dataButtons->addWidget(buttons_.last(), 0, Qt::AlignVCenter);
    connect(addButton(QStringLiteral("Show in Finder"), false, dataPanel), &CVChromeButton::clicked, this,
            [] { AppModel::reveal({VellInfo::databasePath()}); });
    dataButtons->addWidget(buttons_.last(), 0, Qt::AlignVCenter);
    // Through the model's clear-before-now, which asks first and really
    // removes every row (a clean-up keeping 0 days would remove none).
    connect(addButton(QString::fromUtf8("Clear All History\u2026"), false, dataPanel), &CVChromeButton::clicked, this,
            [this] { model_.clearHistory(0); });
    dataButtons->addWidget(buttons_.last(), 0, Qt::AlignVCenter);
    dataButtons->addStretch(1);
    dataPanel->content()->addLayout(dataButtons);

    // Look and help.
    CVPanel* look = panel(column, QStringLiteral("Look and help"), QStringLiteral("paintpalette.fill"), 8);
    look->content()->addWidget(dimText(
        QString::fromUtf8("Themes: the Theme menu (Titanium Vell plus the six CRVN themes). Size: View \u2192 Zoom In "
                          "/ Zoom Out (85%\u2013200%). Help: the Help menu."),
        11.5, look));
    connect(addButton(QStringLiteral("About"), false, look), &CVChromeButton::clicked, this, [] { CRVNAbout::show(); });
    look->content()->addWidget(buttons_.last(), 0, Qt::AlignLeft);
    column->addStretch(1);

    // These are the keys read by the switches, slider, segments and texts, including the registry
    // key behind the privacy text; a key missing here would leave its control stale until another
    // key changes.
    for (const QString& key :
         {VellPrefs::notifyKey, VellPrefs::rdnsKey, VellPrefs::ownerAutoKey, VellPrefs::pollKey, VellPrefs::monitorKey,
          VellPrefs::keepWatchingKey, VellPrefs::startAtLoginKey, VellPrefs::historyDaysKey, OwnerLookup::registryKey})
        refresh_.observeSetting(key);
    refresh();
}

// Finds a button by its exact title, for example "About"; titles with an ellipsis must include
// that character. Returns null when no title matches.
CVChromeButton* SettingsView::button(const QString& title) const
{
    for (CVChromeButton* b : buttons_) {
        if (b->text() == title)
            return b;
    }
    return nullptr;
}

void SettingsView::refreshNow()
{
    refresh_.schedule();
    refresh_.flush();
}

bool SettingsView::storedBool(const QString& key, bool fallback) const
{
    return VellPrefs::boolValue(key, fallback);
}

double SettingsView::storedPoll() const
{
    const QVariant stored = Settings::shared().value(VellPrefs::pollKey);
    // An unset key takes the view's injected default rather than the 3 in SettingsTexts, so a view
    // built with other defaults shows those; a key holding a non-number becomes NaN.
    return stored.isValid() ? SettingsTexts::storedPoll(stored) : defaults_.poll;
}

int SettingsView::storedHistoryDays() const
{
    const QVariant stored = Settings::shared().value(VellPrefs::historyDaysKey);
    // As with the interval, an unset key takes the injected default, and a set value goes through
    // SettingsTexts.
    return stored.isValid() ? SettingsTexts::storedHistoryDays(stored) : defaults_.historyDays;
}

ChromeToggle* SettingsView::storedSwitch(const QString& title, const QString& key, bool fallback, QWidget* parent)
{
    auto* toggle = new ChromeToggle(
        title, [this, key, fallback] { return storedBool(key, fallback); },
        [key](bool on) { Settings::shared().setValue(key, on); }, parent);
    // The toggle goes into the content layout of the panel passed as parent; each caller here
    // passes a CVPanel.
    qobject_cast<CVPanel*>(parent)->content()->addWidget(toggle);
    return toggle;
}

CVChromeButton* SettingsView::addButton(const QString& title, bool prominent, QWidget* parent)
{
    auto* b = new CVChromeButton(title, prominent, true, parent);
    buttons_ << b;
    return b;
}

void SettingsView::sliderMoved(int value)
{
    // The slider gives whole values, so this stores, for example, 5 as 5.0. The monitor is
    // restarted only after the new interval has been written.
    Settings::shared().setValue(VellPrefs::pollKey, SettingsTexts::roundedSeconds(value));
    monitor_.restart();
}

void SettingsView::setMonitoring(bool on)
{
    // The key is written before the monitor is started or stopped.
    Settings::shared().setValue(VellPrefs::monitorKey, on);
    if (on)
        monitor_.start();
    else
        monitor_.stop();
}

// Nothing is written to Settings here. When the login item stores the key, its observer refreshes
// the screen and the switch reads the new state.
void SettingsView::setStartAtLogin(bool on)
{
    // The login item stores the preference itself once the system agreed;
    // when it refused, the switch keeps showing the stored state.
    if (const std::optional<QString> failure = LoginItem::set(on))
        model_.setMessage(*failure);
}

void SettingsView::refresh()
{
    const VellColors pal;
    for (QLabel* text : std::as_const(dimTexts_))
        setTextColor(text, pal.dim());
    for (QLabel* text : std::as_const(plainTexts_))
        setTextColor(text, pal.text());
    // Comparing first avoids assigning the same sheet on each refresh, which would make Qt
    // re-polish the slider every time.
    if (const QString style = sliderStyle(pal); slider_->styleSheet() != style)
        slider_->setStyleSheet(style);
    const double poll = storedPoll();
    interval_->setText(SettingsTexts::intervalLabel(poll, VellPrefs::pollSeconds()));
    {
        // The blocker silences valueChanged so repositioning the handle never reaches sliderMoved;
        // it lifts at the closing brace.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(SettingsTexts::sliderPosition(poll, VellPrefs::pollSeconds()));
    }
    const int days = storedHistoryDays();
    // The retention sentence uses the stored days, not the highlighted choice.
    retention_->setText(SettingsTexts::retentionText(days));
    privacy_->setText(SettingsTexts::privacyText(OwnerLookup::registryBase().host()));
    database_->setText(QStringLiteral("Database: ") + VellInfo::databasePath());
    // Schedules a repaint of each switch and of the history segments; refresh() sets no value on
    // them directly.
    for (QWidget* control : std::initializer_list<QWidget*>{monitorOn_, rdns_, keepWatching_, startAtLogin_, notify_,
                                                            ownerAuto_, history_})
        control->update();
}

QWidget* ScreenViews::settings()
{
    return new SettingsView;
}
