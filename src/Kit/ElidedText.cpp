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
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CVElidedText::setText(const QString& text)
{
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
    QTextLayout layout(text_, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (out.size() == maxLines_ - 1) {
            // The last line allowed holds the rest, cut to fit.
            const QString rest = text_.mid(line.textStart()).simplified();
            out.append(QFontMetricsF(font_).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        out.append(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

int CVElidedText::heightForWidth(int width) const
{
    const qsizetype count = std::max<qsizetype>(1, lines(width).size());
    return int(std::ceil(count * QFontMetricsF(font_).lineSpacing()));
}

QSize CVElidedText::sizeHint() const
{
    const int w = int(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_)));
    return QSize(w, heightForWidth(std::max(1, w)));
}

QSize CVElidedText::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(QFontMetricsF(font_).lineSpacing())));
}

void CVElidedText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(color_ ? color_() : palette().color(QPalette::WindowText));
    const QFontMetricsF m(font_);
    double y = m.ascent();
    for (const QString& line : lines(width())) {
        p.drawText(QPointF(0, y), line);
        y += m.lineSpacing();
    }
}
