/*
 * Builds the floating toast for one alert: a CVPanel card inside a 16-point margin, holding a
 * title row (symbol, title of up to two lines, close button), a detail of up to three lines and a
 * button row. Every button acts only through the model: close clears the toast, Allow and Mark
 * Suspicious call decide with the alert the toast was made with, and Show Alerts switches screens
 * before clearing the toast. paintEvent draws only the card's shadow, into that margin.
 */
#include "Screens/AlertToast.h"

#include "App/AppModel.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/ElidedText.h"
#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Panel.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

AlertToast::AlertToast(const VellAlert& alert, AppModel& model, QWidget* parent)
    : QWidget(parent), alert_(alert), model_(model)
{
    const VellColors pal;
    setFixedWidth(cvPx(420));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(cvPx(16), cvPx(16), cvPx(16), cvPx(16));
    card_ = new CVPanel(18, 14, this);
    outer->addWidget(card_);
    card_->content()->setSpacing(cvPx(8));

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(cvPx(8));
    titleRow->addWidget(new CVSymbolView(symbolFor(alert.kind), 13.5, [] { return VellColors::systemOrange(); }), 0,
                        Qt::AlignTop);
    title_ = new CVElidedText(
        alert.title, cvFont(13.5, QFont::Bold), [] { return VellColors().text(); }, 2);
    titleRow->addWidget(title_, 1);
    close_ = new CVSymbolButton(QStringLiteral("xmark"), 13.5, [] { return VellColors().dim(); });
    close_->setToolTip(tr("Close (the alert stays in the Alerts list)"));
    connect(close_, &QAbstractButton::clicked, this, [this] { model_.setToast(std::nullopt); });
    titleRow->addWidget(close_, 0, Qt::AlignTop);
    card_->content()->addLayout(titleRow);

    detail_ = new CVElidedText(
        secondLine(alert), cvFont(12), [] { return VellColors().dim(); }, 3);
    card_->content()->addWidget(detail_);

    buttonRow_ = new QHBoxLayout;
    buttonRow_->setSpacing(cvPx(8));
    // Only new-app alerts can be answered from the toast; every kind gets Show Alerts. So a newApp
    // toast has three buttons and any other kind has one.
    if (alert.kind == AlertKind::newApp) {
        addButton(tr("Allow"), true, [this] { model_.decide(alert_, true); });
        addButton(tr("Mark Suspicious"), false, [this] { model_.decide(alert_, false); });
    }
    addButton(tr("Show Alerts"), false, [this] {
        // The screen is switched first and the toast cleared last, through a local reference to
        // the model.
        AppModel& app = model_;
        app.setScreen(Screen::alerts);
        app.setToast(std::nullopt);
    });
    buttonRow_->addStretch(1);
    card_->content()->addLayout(buttonRow_);
}

CVChromeButton* AlertToast::addButton(const QString& title, bool prominent, std::function<void()> action)
{
    auto* button = new CVChromeButton(title, prominent, true);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    buttonRow_->addWidget(button);
    buttons_.append(button);
    return button;
}

QString AlertToast::secondLine(const VellAlert& alert)
{
    return alert.remote.isEmpty() ? alert.detail : QStringLiteral("Reached ") + alert.remote;
}

QString AlertToast::symbolFor(AlertKind kind)
{
    return kind == AlertKind::newApp ? QStringLiteral("sparkles") : QStringLiteral("bell.badge.fill");
}

void AlertToast::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double z = CVZoom::scaleOf(this);
    // The shadow follows the card's rounded shape at its laid-out geometry, blurred by 14 and
    // moved 6 zoomed points down, so it falls inside the surrounding margin.
    const QPainterPath shape = CVPaint::rounded(QRectF(card_->geometry()), card_->radius() * z);
    CVPaint::drawShadow(p, shape, CVPaint::alpha(Qt::black, 0.55), 14 * z, QPointF(0, 6 * z));
}
