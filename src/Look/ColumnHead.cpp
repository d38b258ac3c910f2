/*
 * Draws a header's text uppercased in a small heavy font and the palette's dim colour, cut with an
 * ellipsis to the widget's width. A given width is converted with cvPx and fixed; without one, the
 * header expands and its hint is the uppercased text's width.
 */
#include "Look/ColumnHead.h"

#include "Kit/Fonts.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

ColumnHead::ColumnHead(const QString& text, std::optional<double> width, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), text_(text), width_(width), alignment_(alignment & Qt::AlignHorizontal_Mask),
      font_(cvFont(9.5, QFont::ExtraBold, 0.9))
{
    if (width_) {
        setFixedWidth(cvPx(*width_));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

QSize ColumnHead::sizeHint() const
{
    const QFontMetricsF m(font_);
    const int w = width_ ? cvPx(*width_) : int(std::ceil(m.horizontalAdvance(text_.toUpper())));
    return QSize(w, int(std::ceil(m.height())));
}

QSize ColumnHead::minimumSizeHint() const
{
    // Without a fixed width it may shrink to zero wide, and paintEvent's elision shortens the text
    // to fit.
    return QSize(width_ ? sizeHint().width() : 0, sizeHint().height());
}

void ColumnHead::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(VellColors().dim());
    // Measured and elided on the uppercased text, since that is what is drawn.
    const QString shown = QFontMetricsF(font_).elidedText(text_.toUpper(), Qt::ElideRight, width());
    p.drawText(rect(), int(alignment_ | Qt::AlignVCenter), shown);
}
