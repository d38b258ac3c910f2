/*
 * Paints one line of text, shortened with an ellipsis to the widget's width. The shortened string
 * is cached against the text and width it was made for. The height is always the font's line
 * height; the width is left to the layout unless setFixedCellWidth pins it.
 */
#include "Screens/TextCell.h"

#include "Kit/Zoom.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

TextCell::TextCell(const QFont& font, const QColor& color, Qt::Alignment align, Qt::TextElideMode elide,
                   QWidget* parent)
    : QWidget(parent), font_(font), color_(color), align_(align), elide_(elide),
      lineHeight_(int(std::ceil(QFontMetricsF(font).height())))
{
    // An Ignored horizontal policy lets the layout give the cell any width, whatever its sizeHint
    // says.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TextCell::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // -1 never equals a real width, so the next paint shortens the text again.
    elidedWidth_ = -1;
    // Cells of fixed or given width keep their size, so a new text never
    // lays the row out again.
    if (sizePolicy().horizontalPolicy() != QSizePolicy::Ignored && !fixedWidth_)
        updateGeometry();
    update();
}

void TextCell::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void TextCell::setFixedCellWidth(double points)
{
    fixedWidth_ = true;
    setFixedWidth(cvPx(points));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextCell::sizeHint() const
{
    if (fixedWidth_)
        return QSize(width(), lineHeight_);
    // Rounded up so the text is not cut short; for example, an advance of 41.3 gives 42.
    return QSize(int(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_))), lineHeight_);
}

QSize TextCell::minimumSizeHint() const
{
    return QSize(fixedWidth_ ? width() : 0, lineHeight_);
}

QString TextCell::shownText() const
{
    // Computed fresh instead of from the cache, so it is correct before the first paint.
    return QFontMetricsF(font_).elidedText(text_, elide_, width());
}

void TextCell::paintEvent(QPaintEvent*)
{
    // Empty text draws nothing and leaves the cache as it is.
    if (text_.isEmpty())
        return;
    QPainter p(this);
    p.setFont(font_);
    p.setPen(color_);
    // Shortened once per text and width; a repaint only draws.
    if (elidedWidth_ != width()) {
        elided_ = QFontMetricsF(font_).elidedText(text_, elide_, width());
        elidedWidth_ = width();
    }
    // Vertical centring is always added to the caller's horizontal alignment.
    p.drawText(rect(), int(align_ | Qt::AlignVCenter) | Qt::TextSingleLine, elided_);
}
