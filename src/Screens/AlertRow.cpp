/*
 * Builds the widget for one stored alert: a symbol column, a hand-painted headline and, in the
 * full form only, a wrapping detail label and an answer line of buttons, status pill and pending
 * notice. The constructor lays these out once, then calls setAlert and buildAnswers. Later states
 * arrive through setAlert, which hands the alert to the symbol and headline; each skips work when
 * nothing it draws changed. The answer line is rebuilt only when the kind or status moved, and its
 * buttons call the model with a copy of the row's current alert.
 */
#include "Screens/AlertRow.h"

#include "App/AppModel.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Symbols.h"
#include "Kit/Zoom.h"
#include "Look/PendingBlockLabel.h"
#include "Look/VellColors.h"
#include "Screens/AlertFace.h"
#include "Store/Fmt.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Symbol point size, width of its column and gap between headline lines, in unzoomed points.
constexpr double symbolFont = 15;
constexpr double symbolColumn = 22;
constexpr double headSpacing = 3;

} // namespace

// The kind's symbol in its tint with a glow of the same tint, centred in its
// column at the height of the title line.
class AlertSymbol : public QWidget {
public:
    // The zoom is read once here. The height is the symbol's box at that zoom plus 4 pixels, which
    // leaves room for the glow.
    explicit AlertSymbol(QWidget* parent) : QWidget(parent), z_(CVZoom::scale())
    {
        setFixedWidth(cvPx(symbolColumn));
        setFixedHeight(int(std::ceil(Symbols::boxFor(symbolFont) * z_)) + cvPx(4));
    }
    void setKind(AlertKind kind)
    {
        // Every look sets the kind again; an unchanged symbol and its glow
        // are not drawn again, nor the glass behind them.
        if (kind == kind_)
            return;
        kind_ = kind;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The icon is rendered at device pixels (box times ratio), so it stays sharp on dense
        // screens; a null image draws nothing, glow included.
        const VellColors pal;
        const QColor tint = AlertFace::tint(kind_, pal);
        const QString name = AlertFace::symbol(kind_);
        const double box = Symbols::boxFor(symbolFont) * z_;
        const double dpr = devicePixelRatioF();
        QImage icon = Symbols::image(name, int(std::lround(box * dpr)), tint);
        if (icon.isNull())
            return;
        icon.setDevicePixelRatio(dpr);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Snapped to whole device pixels. For example, width 22, box 18 and ratio 2 give
        // (22-18)/2*2 = 4 device pixels, so x = 2.0 and the icon lands on the pixel grid.
        const QPointF at(std::round((width() - box) / 2 * dpr) / dpr, std::round((height() - box) / 2 * dpr) / dpr);
        // The glow is the same symbol at 70% opacity, blurred by 4 zoomed points and drawn first,
        // so the sharp icon lies on top.
        QImage glow = Symbols::image(name, icon.width(), CVPaint::alpha(tint, 0.7));
        glow.setDevicePixelRatio(dpr);
        CVPaint::drawBlurredImage(p, glow, at, 4 * z_);
        p.drawImage(at, icon);
    }

private:
    AlertKind kind_ = AlertKind::info;
    double z_;
};

AlertHeadline::AlertHeadline(bool compact, QWidget* parent)
    : QWidget(parent), compact_(compact), titleFont_(cvFont(12.5, QFont::Bold)), timeFont_(cvFont(10.5)),
      remoteFont_(cvFont(11)), z_(CVZoom::scale())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AlertHeadline::setAlert(const VellAlert& alert)
{
    // Only the compact form keeps the destination; full rows pass an empty remote, so no second
    // line is drawn.
    const QString remote = compact_ ? alert.remote : QString();
    const QString time = Fmt::dateTime(alert.time);
    if (alert.title == title_ && time == time_ && remote == remote_)
        return;
    // Only a change between one line and two alters sizeHint's height, so only then is the layout
    // asked to measure again; other changes just repaint.
    const bool lines = remote.isEmpty() != remote_.isEmpty();
    title_ = alert.title;
    time_ = time;
    remote_ = remote;
    if (lines)
        updateGeometry();
    update();
}

QSize AlertHeadline::sizeHint() const
{
    const QFontMetricsF title(titleFont_), time(timeFont_);
    double h = std::max(title.height(), time.height());
    if (!remote_.isEmpty())
        h += headSpacing * z_ + QFontMetricsF(remoteFont_).height();
    // The preferred width is the whole title, a 10-pixel gap and the whole time; minimumSizeHint
    // lets the width fall to 0 because painting elides the title.
    const double w = title.horizontalAdvance(title_) + cvPx(10) + time.horizontalAdvance(time_);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize AlertHeadline::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void AlertHeadline::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    QPainter p(this);
    const QFontMetricsF titleM(titleFont_), timeM(timeFont_);
    const double lineH = std::max(titleM.height(), timeM.height());
    const double timeW = timeM.horizontalAdvance(time_);
    const QRectF line(0, 0, width(), lineH);

    p.setFont(timeFont_);
    p.setPen(pal.dim());
    p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, time_);

    // The time is always drawn whole at the right edge. The title gets what is left after the gap,
    // clamped at 0 so a narrow widget elides it away instead of getting a negative width.
    const double room = std::max(0.0, width() - timeW - cvPx(10));
    p.setFont(titleFont_);
    p.setPen(pal.text());
    p.drawText(QRectF(0, 0, room, lineH), Qt::AlignLeft | Qt::AlignVCenter,
               titleM.elidedText(title_, Qt::ElideRight, room));

    if (!remote_.isEmpty()) {
        const QFontMetricsF m(remoteFont_);
        const QRectF second(0, lineH + headSpacing * z_, width(), m.height());
        p.setFont(remoteFont_);
        p.setPen(pal.dim());
        p.drawText(second, Qt::AlignLeft | Qt::AlignVCenter, m.elidedText(remote_, Qt::ElideRight, width()));
    }
}

AlertRow::AlertRow(const VellAlert& alert, bool compact, AppModel& model, QWidget* parent)
    : GlassRow(new QWidget, false, parent), alert_(alert), compact_(compact), model_(model)
{
    auto* row = new QHBoxLayout(content());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(cvPx(10));
    symbol_ = new AlertSymbol(content());
    row->addWidget(symbol_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(cvPx(headSpacing));
    row->addLayout(column, 1);
    headline_ = new AlertHeadline(compact, content());
    column->addWidget(headline_);
    if (!compact_) {
        detail_ = cvPlainLabel({}, cvFont(11.5), VellColors().dim(), content());
        // Starts collapsed; setAlert opens it only when the detail has text.
        detail_->setMaximumHeight(0);
        detail_->setWordWrap(true);
        // Selectable from the moment the pointer is over it: a selectable
        // label keeps a text document, which makes filling 800 rows several
        // times slower.
        detail_->installEventFilter(this);
        column->addWidget(detail_);

        answerLine_ = new QWidget(content());
        answerLayout_ = new QHBoxLayout(answerLine_);
        answerLayout_->setContentsMargins(0, cvPx(2), 0, 0);
        answerLayout_->setSpacing(cvPx(8));
        column->addWidget(answerLine_);
    }
    setAlert(alert);
    buildAnswers();
}

bool AlertRow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the first Enter changes the flags; later ones see them set. Every event still goes on
    // to GlassRow's filter.
    if (watched == detail_ && event->type() == QEvent::Enter &&
        !(detail_->textInteractionFlags() & Qt::TextSelectableByMouse))
        detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return GlassRow::eventFilter(watched, event);
}

void AlertRow::setAlert(const VellAlert& alert)
{
    // Compared before alert_ is overwritten. Kind and status alone decide the buttons, pill and
    // notice, so a new detail or title keeps the existing answer line.
    const bool answersChange = alert.status != alert_.status || alert.kind != alert_.kind;
    alert_ = alert;
    symbol_->setKind(alert.kind);
    headline_->setAlert(alert);
    // detail_ is null in compact rows; the text is set only when it differs, which avoids needless
    // relayout.
    if (detail_ && detail_->text() != alert.detail) {
        detail_->setText(alert.detail);
        // An empty detail keeps its place in the column but no blank line.
        detail_->setMaximumHeight(alert.detail.isEmpty() ? 0 : QWIDGETSIZE_MAX);
    }
    if (answersChange)
        buildAnswers();
}

void AlertRow::buildAnswers()
{
    // Compact rows have no answer line, so nothing is built.
    if (!answerLine_)
        return;
    // The line is rebuilt only when the kind or status changed: a handful
    // of small widgets, and no answer in flight can be lost by it.
    while (QLayoutItem* item = answerLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden now and deleted later, since a click on one of these buttons can lead the
            // model to hand this row a new alert while the button's handler is still running.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The lists and pointers are cleared along with the widgets, so the accessors never return a
    // widget that is being deleted.
    buttons_.clear();
    pill_ = nullptr;
    pending_ = nullptr;

    // An open newApp alert gets Allow (prominent), Mark Suspicious and Dismiss here; a closed
    // alert adds no button and gets a pill below instead.
    for (const AlertFace::Answer answer : AlertFace::answers(alert_)) {
        auto* button = new CVChromeButton(AlertFace::title(answer), AlertFace::isProminent(answer), true, answerLine_);
        connect(button, &CVChromeButton::clicked, this, [this, answer] {
            // A copy: the model's publishing may hand this row a new alert.
            const VellAlert alert = alert_;
            switch (answer) {
            case AlertFace::Answer::allow: model_.decide(alert, true); break;
            case AlertFace::Answer::markSuspicious: model_.decide(alert, false); break;
            case AlertFace::Answer::dismiss: model_.dismiss(alert); break;
            }
        });
        answerLayout_->addWidget(button);
        buttons_ << button;
    }
    if (const auto pill = AlertFace::pill(alert_.status)) {
        pill_ = new CVAnodizedPill(pill->text, pill->color, answerLine_);
        answerLayout_->addWidget(pill_);
    }
    // The notice takes the stretch and fills the rest of the line; otherwise a trailing stretch
    // keeps the buttons and pill at the left.
    if (AlertFace::showsPendingNotice(alert_)) {
        pending_ = new PendingBlockLabel(true, answerLine_);
        answerLayout_->addWidget(pending_, 1);
    } else {
        answerLayout_->addStretch(1);
    }
}
