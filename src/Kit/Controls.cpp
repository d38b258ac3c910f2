#include "Kit/Controls.h"

#include "Base/Opener.h"
#include "Kit/Fonts.h"
#include "Kit/KitHost.h"
#include "Kit/Paint.h"
#include "Kit/Symbols.h"
#include "Kit/Zoom.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

QSize textSize(const QFont& font, const QString& text)
{
    const QFontMetricsF m(font);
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
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

QSize CVCaption::sizeHint() const
{
    return textSize(font_, text_.toUpper());
}

QSize CVCaption::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void CVCaption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(CRVNKitHost::theme().dim);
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
    color_ = color;
    update();
}

QSize CVAnodizedPill::sizeHint() const
{
    const QSize t = textSize(font_, text_);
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

// Credit link.

CVLicCredit::CVLicCredit(QWidget* parent) : QWidget(parent), font_(cvFont(11, QFont::DemiBold))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(CRVNKitHost::creditURL().toString());
}

QString CVLicCredit::title()
{
    return QStringLiteral("by Corvane (CRVN) \u00B7 ") + CRVNKitHost::creditURL().host();
}

QSize CVLicCredit::sizeHint() const
{
    return textSize(font_, title());
}

void CVLicCredit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(palette().color(QPalette::Link));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, title());
}

void CVLicCredit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && Opener::open)
        Opener::open(CRVNKitHost::creditURL());
}

// Symbols.

CVSymbolFace::CVSymbolFace(const QString& symbol, double fontSize, std::function<QColor()> tint)
    : name(symbol), box(Symbols::boxFor(fontSize) * CVZoom::scale()), color(std::move(tint))
{
}

QSize CVSymbolFace::size() const
{
    const int side = int(std::ceil(box));
    return QSize(side, side);
}

void CVSymbolFace::paint(QWidget* on, double opacity) const
{
    QPainter p(on);
    p.setOpacity(opacity);
    Symbols::paint(p, on->rect(), name, color());
}

CVSymbolView::CVSymbolView(const QString& name, double fontSize, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), face_(name, fontSize, std::move(color))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CVSymbolButton::CVSymbolButton(const QString& name, double fontSize, std::function<QColor()> color,
                               QWidget* parent)
    : QAbstractButton(parent), face_(name, fontSize, std::move(color))
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
