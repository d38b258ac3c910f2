/*
 * Builds the Security Check screen from the model. SecurityView lays out a summary panel (ring,
 * headline, Check Again, Export Report and the time of the last check), then a column of
 * SecurityCard widgets, one per item, each with a SecurityBadge, then the footer. A
 * RefreshScheduler runs refresh() when the model signals a change to the items, the check time or
 * the checking flag. refresh() reads the score, flag, time and item list from AppModel and formats
 * them through SecurityTexts. Cards are reused while the item ids line up and rebuilt otherwise.
 * The buttons only call the model, and their results come back through its signals.
 */
#include "Screens/SecurityView.h"

#include "App/AppModel.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Symbols.h"
#include "Kit/Zoom.h"
#include "Look/RingGauge.h"
#include "Look/VellColors.h"
#include "Screens/ManagementParts.h"
#include "Screens/ScreenViews.h"
#include "Screens/SecurityTexts.h"
#include "Store/Fmt.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

using ManagementParts::setTextColor;
using ManagementParts::wrappingText;

namespace {

// The badge diameter and its glow radius in unzoomed pixels; both are multiplied by the zoom scale
// before use.
constexpr double badgeSize = 36;
constexpr double badgeGlow = 6;

const QString explanationText = QString::fromUtf8(
    "This check only READS your settings \u2014 it never changes them. Each item explains what it is, what was "
    "found, and opens the right System Settings pane so you can decide.");
const QString footerText = QStringLiteral(
    "Portmoor works alongside the security built into macOS; it does not replace it, and no app can promise total "
    "protection.");

// "ⓘ" (the Software Update pane's info button) is in none of the program's
// fonts and would draw as an empty box: the advice draws it as the kit's
// symbol instead, in the text's colour, standing on the baseline a little
// taller than a capital letter, as the sign does in the fonts that have it.
void setAdvice(QLabel* label, const QString& text, const QColor& color)
{
    setTextColor(label, color);
    // The accessible name keeps the plain text with the sign, because the rich text below puts an
    // image where the sign was.
    label->setAccessibleName(text);
    const QChar sign(0x24D8);
    if (!text.contains(sign)) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        return;
    }
    // The icon follows the label's font: 1.45 cap heights, so a cap height of 9 pixels gives a
    // side of 13.
    const int side = qRound(QFontMetricsF(label->font()).capHeight() * 1.45);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The bitmap is rendered at the device pixel ratio (26 pixels for a side of 13 at ratio 2) but
    // shown at side logical pixels through the img width and height, so it stays sharp on
    // high-density screens.
    Symbols::image(QStringLiteral("info.circle"), qCeil(side * label->devicePixelRatioF()), color).save(&buffer, "PNG");
    const QString image = QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%2\">")
                              .arg(QString::fromLatin1(png.toBase64()))
                              .arg(side);
    // Splitting on the sign and escaping each piece before joining them with the image keeps any <
    // or & in the advice literal in rich text mode; n signs give n+1 pieces and n images.
    QStringList pieces = text.split(sign);
    for (QString& piece : pieces)
        piece = piece.toHtmlEscaped();
    label->setTextFormat(Qt::RichText);
    label->setText(pieces.join(image));
}

} // namespace

// The zoom scale is read once here, and the fixed size is taken from it at construction.
SecurityBadge::SecurityBadge(QWidget* parent) : QWidget(parent), z_(CVZoom::scale())
{
    setFixedSize(sizeHint());
}

void SecurityBadge::setStatus(CheckStatus status)
{
    // Skipping an unchanged status saves a repaint, since setItem passes the status on every
    // refresh of the card.
    if (status_ == status)
        return;
    status_ = status;
    update();
}

QSize SecurityBadge::sizeHint() const
{
    const int side = qRound(badgeSize * z_);
    return {side, side};
}

void SecurityBadge::paintEvent(QPaintEvent*)
{
    const QColor color = VellColors::status(status_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath circle;
    circle.addEllipse(r);
    // The circle is filled with the status colour at a quarter opacity, then ringed in the full
    // colour, 2 pixels wide at zoom 1.
    p.fillPath(circle, CVPaint::alpha(color, 0.25));
    CVPaint::strokeInside(p, r, r.height() / 2, 2 * z_, color);
    // The symbol is drawn in a square centred on the badge, whose side is Symbols::boxFor(15)
    // times the zoom.
    const double box = Symbols::boxFor(15) * z_;
    Symbols::paint(p, QRectF(r.center() - QPointF(box / 2, box / 2), QSizeF(box, box)),
                   SecurityTexts::badgeSymbol(status_), color);
}

SecurityCard::SecurityCard(AppModel& model, const SecurityItem& item, QWidget* parent)
    : CVPanel(18, 14, parent), model_(model)
{
    const VellColors pal;
    auto* row = new QHBoxLayout;
    row->setSpacing(cvPx(14));
    badge_ = new SecurityBadge(this);
    row->addWidget(badge_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(cvPx(5));
    auto* first = new QHBoxLayout;
    title_ = cvPlainLabel({}, cvFont(14.5, QFont::Bold), pal.text(), this);
    first->addWidget(title_, 0, Qt::AlignVCenter);
    pill_ = new CVAnodizedPill({}, pal.text(), this);
    first->addWidget(pill_, 0, Qt::AlignVCenter);
    first->addStretch(1);
    button_ = new CVChromeButton({}, false, true, this);
    // The lambda reads item_ when clicked, so after setItem the button opens the settings for the
    // card's current item, not the one it was built with.
    connect(button_, &CVChromeButton::clicked, this, [this] { model_.openSettings(item_); });
    first->addWidget(button_, 0, Qt::AlignVCenter);
    column->addLayout(first);
    explanation_ = wrappingText({}, cvFont(12), CVPaint::alpha(pal.text(), 0.9), this);
    column->addWidget(explanation_);
    advice_ = wrappingText({}, cvFont(12, QFont::DemiBold), pal.dim(), this);
    column->addWidget(advice_);
    row->addLayout(column, 1);
    content()->addLayout(row);
    // The widgets above are created empty; setItem fills every text and colour, so building and
    // updating a card take the same path.
    setItem(item);
}

void SecurityCard::setItem(const SecurityItem& item)
{
    item_ = item;
    const VellColors pal;
    const QColor color = VellColors::status(item.status);
    badge_->setStatus(item.status);
    title_->setText(item.title);
    pill_->setText(item.state.toUpper());
    pill_->setColor(color);
    button_->setText(item.buttonTitle);
    explanation_->setText(item.explanation);
    // Colours come from a fresh VellColors on each call, so an existing card picks up the current
    // palette whenever the view passes it an item.
    setTextColor(explanation_, CVPaint::alpha(pal.text(), 0.9));
    setAdvice(advice_, QStringLiteral("What to do: ") + item.advice, SecurityTexts::adviceColor(item.status, pal));
    update();
}

void SecurityCard::paintEvent(QPaintEvent* event)
{
    CVPanel::paintEvent(event);
    // The badge's glow spills past the badge, so the card paints it beneath.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    // The badge is a child of the card, so its geometry is already in the card's coordinates. The
    // glow is drawn after the panel and before Qt paints the children, which puts it beneath the
    // badge.
    circle.addEllipse(QRectF(badge_->geometry()));
    CVPaint::drawShadow(p, circle, CVPaint::alpha(VellColors::status(item_.status), 0.6),
                        badgeGlow * CVZoom::scaleOf(this));
}

SecurityView::SecurityView() : SecurityView(AppModel::shared()) {}

SecurityView::SecurityView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(this, [this] { refresh(); })
{
    const VellColors pal;
    column_ = ManagementParts::scrollingColumn(this);

    // Created without a parent; it is reparented when added to column_.
    auto* summary = new CVPanel(22, 18);
    auto* row = new QHBoxLayout;
    row->setSpacing(cvPx(22));
    ring_ = new RingGauge(0, {}, SecurityTexts::ringSublabel, 140, summary);
    row->addWidget(ring_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(cvPx(8));
    headline_ = wrappingText({}, cvFont(19, QFont::ExtraBold), pal.text(), summary);
    column->addWidget(headline_);
    explanation_ = wrappingText(explanationText, cvFont(12), pal.dim(), summary);
    column->addWidget(explanation_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(cvPx(8));
    recheck_ = new CVChromeButton({}, true, true, summary);
    // Check Again only asks the model to check again. Its "Checking…" title and disabled state
    // come from refresh() once checkingSecurityChanged arrives.
    connect(recheck_, &CVChromeButton::clicked, this, [this] { model_.refreshSecurity(); });
    buttons->addWidget(recheck_, 0, Qt::AlignVCenter);
    report_ = new CVChromeButton(QString::fromUtf8("Export Report\u2026"), false, true, summary);
    connect(report_, &CVChromeButton::clicked, this, [this] { model_.exportSecurityReport(); });
    buttons->addWidget(report_, 0, Qt::AlignVCenter);
    checked_ = cvPlainLabel({}, cvFont(11), pal.dim(), summary);
    buttons->addWidget(checked_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    summary->content()->addLayout(row);
    column_->addWidget(summary);

    // The footer follows the summary in column_. Cards are inserted between the two, and the
    // stretch keeps everything packed at the top.
    footer_ = wrappingText(footerText, cvFont(11), pal.dim());
    column_->addWidget(footer_);
    column_->addStretch(1);

    refresh_.observe(&model_, &AppModel::securityChanged);
    refresh_.observe(&model_, &AppModel::securityCheckedChanged);
    refresh_.observe(&model_, &AppModel::checkingSecurityChanged);
    refresh();
}

void SecurityView::refreshNow()
{
    // Schedules a refresh and flushes it straight away, so the screen is current when refreshNow
    // returns.
    refresh_.schedule();
    refresh_.flush();
}

void SecurityView::refresh()
{
    const VellColors pal;
    const SecurityCheck::Score score = model_.securityScore();
    ring_->setValue(SecurityTexts::ringValue(score));
    ring_->setLabel(SecurityTexts::ringLabel(score));
    headline_->setText(SecurityTexts::headline(score));
    setTextColor(headline_, pal.text());
    setTextColor(explanation_, pal.dim());
    const bool checking = model_.checkingSecurity();
    recheck_->setText(SecurityTexts::recheckTitle(checking));
    // Disabled while a check runs, so a second press cannot start another one.
    recheck_->setEnabled(!checking);
    const std::optional<double> checked = model_.securityChecked();
    // With no check recorded yet the label is hidden and emptied. Otherwise it reads "Checked "
    // followed by the time formatted by Fmt::time.
    checked_->setVisible(checked.has_value());
    checked_->setText(checked ? QStringLiteral("Checked ") + Fmt::time(*checked) : QString());
    setTextColor(checked_, pal.dim());
    setTextColor(footer_, pal.dim());

    // Cards are kept while the check lists the same items in the same order
    // (every check does); otherwise they are made again.
    const QList<SecurityItem>& items = model_.security();
    // Compares ids position by position. Cards a,b,c against items a,b,c keep all three cards and
    // update them; items a,c or c,b,a rebuild every card.
    bool same = items.size() == cards_.size();
    for (qsizetype i = 0; same && i < items.size(); ++i)
        same = cards_[i]->item().id == items[i].id;
    if (!same) {
        // Later, not now: a card's own button may be what led here.
        for (SecurityCard* card : std::as_const(cards_)) {
            card->hide();
            // hide() takes the card off screen at once while deletion waits for the event loop;
            // clearing cards_ then drops the view's pointers to it.
            card->deleteLater();
        }
        cards_.clear();
        for (qsizetype i = 0; i < items.size(); ++i) {
            auto* card = new SecurityCard(model_, items[i]);
            // Index 1 + i puts card i after the summary panel at index 0 and before the footer and
            // the stretch.
            column_->insertWidget(int(1 + i), card);
            // Shown now, not on the next turn as a layout would: pictures
            // and tests look at once.
            card->show();
            cards_.append(card);
        }
        // The new cards were built from the current items, so the update loop below is skipped.
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i)
        cards_[i]->setItem(items[i]);
}

QWidget* ScreenViews::security()
{
    return new SecurityView;
}
