/*
 * Breaks the text into at most maxLines lines with QTextLayout, wrapping at word boundaries or
 * anywhere, and hands the same list to heightForWidth and paintEvent so measured and drawn lines
 * agree. When text remains after the last allowed line, that line takes all the rest instead, with
 * breaks turned into spaces, elided at the right. Lines are drawn as plain strings one line
 * spacing apart, centred vertically in any spare height.
 */
#include "Look/ElidedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

ElidedText::ElidedText(const QFont& font, int maxLines, QWidget* parent)
    : QWidget(parent), font_(font), maxLines_(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedText::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void ElidedText::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

QStringList ElidedText::lines(int width) const
{
    if (text_.isEmpty())
        return {};
    // Line breaks in the text end a line; they are not glyphs.
    QString text = text_;
    text.replace(u'\n', QChar::LineSeparator);
    const QFontMetricsF metrics(font_);
    QTextLayout layout(text, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Example with maxLines 2 and text that needs three lines: the first line is kept as laid
        // out, the second ends before the text does, so the whole remainder is elided into it and
        // the loop stops.
        if (out.size() + 1 == maxLines_ && line.textStart() + line.textLength() < text.size()) {
            // The last line allowed takes the rest of the text, cut to fit.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            out.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // The separator that ended the line is removed so it is not drawn.
        out.append(text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
    layout.endLayout();
    return out;
}

int ElidedText::heightForWidth(int width) const
{
    // Empty text still reserves one line's height.
    const qsizetype count = std::max<qsizetype>(1, lines(width).size());
    return int(std::ceil(count * QFontMetricsF(font_).lineSpacing()));
}

QSize ElidedText::sizeHint() const
{
    // As wide as the text on one line, as high as the lines at that width.
    const QFontMetricsF metrics(font_);
    double widest = 0;
    for (const QString& part : text_.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(part));
    // One extra pixel over the widest line's rounded-up advance.
    const int width = int(std::ceil(widest)) + 1;
    return QSize(width, heightForWidth(width));
}

QSize ElidedText::minimumSizeHint() const
{
    const QFontMetricsF metrics(font_);
    // Room for one wide character and an ellipsis, one line high.
    return QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("M…")))), int(std::ceil(metrics.lineSpacing())));
}

void ElidedText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    p.setPen(color_);
    const QFontMetricsF metrics(font_);
    const QStringList shown = lines(width());
    // Given more height than the lines need, they sit in the middle.
    const double used = shown.size() * metrics.lineSpacing();
    // With less height than the lines need, the top margin is zero and the lower lines fall
    // outside the widget.
    double y = std::max(0.0, (height() - used) / 2) + metrics.ascent();
    for (const QString& line : shown) {
        p.drawText(QPointF(0, y), line);
        y += metrics.lineSpacing();
    }
}
