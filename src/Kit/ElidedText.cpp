/*
 * Draws plain text wrapped to the widget's width in at most maxLines_ lines, with the last allowed
 * line holding the rest of the text cut with an ellipsis. lines() is the one layout step:
 * heightForWidth, sizeHint and paintEvent all call it, so the height a layout reserves and the
 * lines painted agree for a given width. setText asks the layout to measure again before
 * repainting. The colour callback is read at each paint, with the palette's window-text colour
 * when it is empty.
 */
#include "Kit/ElidedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

CVElidedText::CVElidedText(const QString& text, const QFont& font, std::function<QColor()> color, int maxLines,
                           QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(std::move(color)), maxLines_(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag in the policy, parent layouts would not call heightForWidth, and wrapped
    // text would get a single line's height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CVElidedText::setText(const QString& text)
{
    // Equal text skips the relayout and the repaint.
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

QStringList CVElidedText::lines(int width) const
{
    QStringList out;
    if (text_.isEmpty() || width <= 0)
        return out;
    // A line break in the text ends a line; it is not a glyph.
    QString text = text_;
    // QTextLayout breaks a line at QChar::LineSeparator.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font_);
    QTextOption option;
    // A word wider than `width` is split anywhere instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With maxLines_ 2, the first line is added whole; once out holds one entry, the next line
        // takes everything left and the loop stops.
        if (out.size() == maxLines_ - 1) {
            // The last line allowed holds the rest, cut to fit.
            const QString rest = text.mid(line.textStart()).replace(QChar::LineSeparator, u' ').simplified();
            out.append(QFontMetricsF(font_).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // A line's range includes its break character and trailing space at the wrap, so both are
        // removed.
        out.append(text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed());
    }
    layout.endLayout();
    return out;
}

int CVElidedText::heightForWidth(int width) const
{
    // Empty text or a width of zero or less still reserves one line. Three lines at a line spacing
    // of 17.4 give ceil(52.2) = 53.
    const qsizetype count = std::max<qsizetype>(1, lines(width).size());
    return int(std::ceil(count * QFontMetricsF(font_).lineSpacing()));
}

QSize CVElidedText::sizeHint() const
{
    // As wide as the longest line of the text.
    double widest = 0;
    for (const QString& part : text_.split(u'\n'))
        widest = std::max(widest, QFontMetricsF(font_).horizontalAdvance(part));
    // The widest paragraph at its natural width. Empty text gives 0, which is raised to 1 for the
    // height so that one line is still reserved.
    const int w = int(std::ceil(widest));
    return QSize(w, heightForWidth(std::max(1, w)));
}

QSize CVElidedText::minimumSizeHint() const
{
    // Zero width lets a layout shrink it sideways; the height is one line.
    return QSize(0, int(std::ceil(QFontMetricsF(font_).lineSpacing())));
}

void CVElidedText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(color_ ? color_() : palette().color(QPalette::WindowText));
    const QFontMetricsF m(font_);
    const QStringList shown = lines(width());
    // Given more height than its lines need, the text sits in the middle.
    double y = std::max(0.0, (height() - shown.size() * m.lineSpacing()) / 2) + m.ascent();
    for (const QString& line : shown) {
        p.drawText(QPointF(0, y), line);
        y += m.lineSpacing();
    }
}
