/*
 * Paints a capsule switch at the left and the wrapped title to its right, each centred vertically
 * in the height the layout gives. The title's room starts after the 40-point track and 10-point
 * spacing, scaled by the zoom read at construction. titleRect measures the wrapped title for a
 * given width and is used by heightForWidth, hitButton and paintEvent alike. A click passes the
 * opposite of the owner's getter to its setter and repaints, and the knob's side is read from the
 * getter at each paint.
 */
#include "Look/ChromeToggle.h"

#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
// In points.
constexpr double trackW = 40;
constexpr double trackH = 22;
constexpr double spacing = 10;
constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
} // namespace

ChromeToggle::ChromeToggle(const QString& title, std::function<bool()> stored, std::function<void(bool)> store,
                           QWidget* parent)
    : QAbstractButton(parent), isOn_(std::move(stored)), setOn_(std::move(store)), font_(cvFont(12.5, QFont::DemiBold)),
      z_(CVZoom::scale())
{
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // clicked fires once QAbstractButton accepts a press and release within hitButton; without an
    // owner's setter a click only repaints.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (setOn_)
            setOn_(!isOn());
        update();
    });
}

QRectF ChromeToggle::titleRect(int width) const
{
    const double x = (trackW + spacing) * z_;
    // The 1e6 height lets the title wrap onto as many lines as it needs, and the floor of 1 keeps
    // a narrow widget from offering zero or negative room.
    const QRectF room(x, 0, std::max(1.0, width - x), 1e6);
    const QRectF used = QFontMetricsF(font_).boundingRect(room, flags, text());
    return QRectF(x, 0, used.width(), used.height());
}

int ChromeToggle::heightForWidth(int width) const
{
    // Never shorter than the track, so a one-line title still gets 22 points times the zoom.
    return int(std::ceil(std::max(trackH * z_, titleRect(width).height())));
}

QSize ChromeToggle::sizeHint() const
{
    const double w = (trackW + spacing) * z_ + QFontMetricsF(font_).horizontalAdvance(text());
    // Asks for the whole title on one line; when the layout gives less width, heightForWidth adds
    // the lines needed.
    return QSize(int(std::ceil(w)), heightForWidth(int(std::ceil(w))));
}

QSize ChromeToggle::minimumSizeHint() const
{
    // Only the switch and spacing are required, since the title can wrap into whatever width
    // remains.
    return QSize(int(std::ceil((trackW + spacing) * z_)), int(std::ceil(trackH * z_)));
}

QRectF ChromeToggle::switchRect() const
{
    return QRectF(0, (height() - trackH * z_) / 2, trackW * z_, trackH * z_);
}

bool ChromeToggle::hitButton(const QPoint& pos) const
{
    QRectF title = titleRect(width());
    // Centred the same way the title is painted, so presses count where the text is drawn; presses
    // in the empty room right of a short title do not.
    title.moveTop((height() - title.height()) / 2);
    return switchRect().contains(pos) || title.contains(pos);
}

void ChromeToggle::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    const bool on = isOn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);

    const QRectF track = switchRect();
    p.fillPath(CVPaint::capsule(track), on ? CVPaint::vertical(track, pal.accent(), CVPaint::alpha(pal.accent(), 0.65))
                                           : CVPaint::vertical(track, CVPaint::grey(0.18), CVPaint::grey(0.30)));
    CVPaint::strokeInside(p, track, track.height() / 2, 1 * z_, QColor::fromRgbF(1, 1, 1, 0.25f));
    if (hasFocus())
        CVPaint::strokeInside(p, track, track.height() / 2, 2 * z_, CVPaint::alpha(pal.accent(), 0.9));

    const double pad = 2 * z_;
    const double d = 18 * z_;
    // Example at zoom 1: the 18-point knob with 2-point padding sits at x = 2 when off and at 40 −
    // 2 − 18 = 20 when on, filling the 22-point height.
    const QRectF knob(on ? track.right() - pad - d : track.left() + pad, track.top() + pad, d, d);
    QPainterPath knobPath;
    knobPath.addEllipse(knob);
    CVPaint::drawShadow(p, knobPath, QColor::fromRgbF(0, 0, 0, 0.33f), 1.5 * z_);
    p.fillPath(knobPath, CVPaint::vertical(knob, Qt::white, CVPaint::grey(0.75)));

    QRectF title = titleRect(width());
    title.moveTop((height() - title.height()) / 2);
    p.setFont(font_);
    p.setPen(pal.text());
    p.drawText(title, flags, text());
}
