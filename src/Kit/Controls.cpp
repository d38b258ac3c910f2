/*
 * Small painted widgets that measure themselves from font metrics through textSize() and paint
 * their own text. Setters return early when nothing changes; they call updateGeometry() only when
 * the size can change, and update() to repaint. The helpers restyle scroll bars, escape menu
 * titles and make plain-text labels. CVSymbolFace holds the name, size and colour source shared by
 * CVSymbolView and CVSymbolButton, which only forward size and painting to it.
 */
#include "Kit/Controls.h"

#include "Base/Opener.h"
#include "Kit/Fonts.h"
#include "Kit/KitHost.h"
#include "Kit/Paint.h"
#include "Kit/Symbols.h"
#include "Kit/Zoom.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

QSize textSize(const QFont& font, const QString& text)
{
    const QFontMetricsF m(font);
    // Rounded up so the text is never clipped. The height is the font's line height, not the
    // bounds of these particular glyphs.
    return QSize(int(std::ceil(m.horizontalAdvance(text))), int(std::ceil(m.height())));
}

} // namespace

// Caption.

CVCaption::CVCaption(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), font_(cvFont(10, QFont::ExtraBold, 1.1))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CVCaption::setText(const QString& text)
{
    // Skipping an unchanged text avoids a needless relayout and repaint.
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

QSize CVCaption::sizeHint() const
{
    // Measured in capitals because that is what paintEvent draws; capitals can be wider than the
    // original text.
    return textSize(font_, text_.toUpper());
}

QSize CVCaption::minimumSizeHint() const
{
    // A minimum width of zero lets layouts squeeze the caption; paintEvent then elides it on the
    // right.
    return QSize(0, sizeHint().height());
}

void CVCaption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(CRVNKitHost::theme().dim);
    // Elided to the current width, so a squeezed caption ends in an ellipsis instead of being cut
    // mid-glyph.
    const QString shown = QFontMetricsF(font_).elidedText(text_.toUpper(), Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// Pill.

CVAnodizedPill::CVAnodizedPill(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), font_(cvFont(10, QFont::ExtraBold, 0.6)), z_(CVZoom::scale())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CVAnodizedPill::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void CVAnodizedPill::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    // A colour change leaves the size unchanged, so only a repaint is needed.
    update();
}

QSize CVAnodizedPill::sizeHint() const
{
    const QSize t = textSize(font_, text_);
    // With text 30×14 at zoom 1, the pill is 48×20: 9 points on each side and 3 above and below.
    return QSize(t.width() + int(std::ceil(18 * z_)), t.height() + int(std::ceil(6 * z_)));
}

void CVAnodizedPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(CVPaint::capsule(r), CVPaint::vertical(r, CVPaint::alpha(color_, 0.95), CVPaint::alpha(color_, 0.55)));
    CVPaint::strokeInside(p, r, r.height() / 2, 0.8 * z_, QColor::fromRgbF(1, 1, 1, 0.35f));
    p.setFont(font_);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text_);
}

// Links.

CVLink::CVLink(const QString& text, const QUrl& url, const QFont& font, QWidget* parent)
    : QWidget(parent), text_(text), url_(url), font_(font)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(url.toString());
}

QSize CVLink::sizeHint() const
{
    return textSize(font_, text_);
}

void CVLink::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    // Takes the widget palette's link colour, not the kit theme.
    p.setPen(palette().color(QPalette::Link));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

void CVLink::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must land inside the widget, so dragging off cancels the click. Nothing happens
    // while Opener::open is empty.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && Opener::open)
        Opener::open(url_);
}

CVLicCredit::CVLicCredit(QWidget* parent)
    : CVLink(title(), CRVNKitHost::creditURL(), cvFont(11, QFont::DemiBold), parent)
{
}

QString CVLicCredit::title()
{
    // The credit text, a middle dot, then the host of the credit URL.
    return QStringLiteral("by Corvane (CRVN) \u00B7 ") + CRVNKitHost::creditURL().host();
}

// Divider.

CVDivider::CVDivider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One device-independent pixel, not scaled by the zoom.
    setFixedHeight(1);
}

void CVDivider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), CRVNKitHost::theme().rim);
}

void cvQuietScrollBars(QAbstractScrollArea* area)
{
    const int thick = cvPx(10);
    const int inset = cvPx(2);
    // With thick 10 and inset 2, the handle is 10 − 2×2 = 6 pixels across with radius 3, so its
    // ends are fully round. Its length never drops below the last argument.
    const QString sheet =
        QStringLiteral(
            "QScrollBar { background: transparent; border: none; margin: 0; }"
            "QScrollBar:vertical { width: %1px; }"
            "QScrollBar:horizontal { height: %1px; }"
            "QScrollBar::handle { background: rgba(255, 255, 255, 64); border-radius: %3px; margin: %2px; }"
            "QScrollBar::handle:hover { background: rgba(255, 255, 255, 102); }"
            "QScrollBar::handle:vertical { min-height: %4px; }"
            "QScrollBar::handle:horizontal { min-width: %4px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(thick)
            .arg(inset)
            .arg((thick - 2 * inset) / 2)
            .arg(cvPx(28));
    // The sheet is set on each bar, not on the area, so the area's other children keep their own
    // style.
    area->verticalScrollBar()->setStyleSheet(sheet);
    area->horizontalScrollBar()->setStyleSheet(sheet);
}

QString cvMenuText(QString text)
{
    // "R&D" becomes "R&&D", which a menu shows as "R&D" with no mnemonic.
    return text.replace(u'&', QStringLiteral("&&"));
}

QLabel* cvPlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text, so a "<" in the text is never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette pal = label->palette();
    // Both roles are set so the colour holds whichever role the style uses for label text.
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
    return label;
}

// Symbols.

CVSymbolFace::CVSymbolFace(const QString& symbol, double fontSize, std::function<QColor()> tint)
    : name(symbol), box(Symbols::boxFor(fontSize) * CVZoom::scale()), color(std::move(tint))
{
}

QSize CVSymbolFace::size() const
{
    // Rounded up so the symbol box is never cut off.
    const int side = int(std::ceil(box));
    return QSize(side, side);
}

void CVSymbolFace::paint(QWidget* on, double opacity) const
{
    QPainter p(on);
    p.setOpacity(opacity);
    // Fills the whole widget rect. The colour function is called at paint time, so a theme change
    // shows on the next repaint.
    Symbols::paint(p, on->rect(), name, color());
}

CVSymbolView::CVSymbolView(const QString& name, double fontSize, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), face_(name, fontSize, std::move(color))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CVSymbolButton::CVSymbolButton(const QString& name, double fontSize, std::function<QColor()> color, QWidget* parent)
    : QAbstractButton(parent), face_(name, fontSize, std::move(color))
{
    // An arrow cursor, even over parents that set a different one.
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
