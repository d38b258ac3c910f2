/*
 * Lays labelled segments side by side inside a capsule track. Each segment is its label's text
 * width plus padding, the row starts after an inset, and neighbours are separated by a gap; every
 * measure is in points times the zoom read at construction. segmentRect drives painting and
 * hit-testing, and sizeHint adds up the same widths. A left press records the segment under it,
 * and the owner's choose callback runs only when the release lands on that same segment.
 */
#include "Look/ChromeSegments.h"

#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
// In points: the track's inset, the gap between segments, a label's padding.
constexpr double inset = 3;
constexpr double gap = 2;
constexpr double padX = 12;
constexpr double padY = 5;
} // namespace

ChromeSegments::ChromeSegments(const QStringList& labels, std::function<bool(int)> isSelected,
                               std::function<void(int)> choose, QWidget* parent)
    : QWidget(parent), labels_(labels), isSelected_(std::move(isSelected)), choose_(std::move(choose)),
      font_(cvFont(11.5, QFont::Bold)), z_(CVZoom::scale())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChromeSegments::setLabels(const QStringList& labels)
{
    if (labels == labels_)
        return;
    labels_ = labels;
    updateGeometry();
    update();
}

// Sums the widths of all earlier labels, so index must lie in 0..count()-1. Example at zoom 1 with
// labels 40 and 60 wide: segment 1 starts at 3 + 40 + 24 + 2 = 69 and is 84 wide.
QRectF ChromeSegments::segmentRect(int index) const
{
    const QFontMetricsF m(font_);
    double x = inset * z_;
    for (int i = 0; i < index; ++i)
        x += m.horizontalAdvance(labels_[i]) + 2 * padX * z_ + gap * z_;
    return QRectF(x, inset * z_, m.horizontalAdvance(labels_[index]) + 2 * padX * z_, m.height() + 2 * padY * z_);
}

QSize ChromeSegments::sizeHint() const
{
    const QFontMetricsF m(font_);
    double w = 2 * inset * z_;
    for (const QString& label : labels_)
        w += m.horizontalAdvance(label) + 2 * padX * z_;
    // n segments have n − 1 gaps, and an empty list has none.
    if (!labels_.isEmpty())
        w += gap * z_ * double(labels_.size() - 1);
    // An empty picker is the track and its outline alone.
    const double h = 2 * inset * z_ + (labels_.isEmpty() ? 0 : m.height() + 2 * padY * z_);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

int ChromeSegments::segmentAt(QPointF pos) const
{
    for (int i = 0; i < count(); ++i) {
        if (segmentRect(i).contains(pos))
            return i;
    }
    return -1;
}

void ChromeSegments::mousePressEvent(QMouseEvent* event)
{
    // A press with any other button clears the recorded segment, so its release cannot choose.
    pressed_ = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
}

void ChromeSegments::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = segmentAt(event->position());
    // Dragging off the pressed segment, or releasing over the track's padding (index -1), chooses
    // nothing.
    if (event->button() == Qt::LeftButton && index >= 0 && index == pressed_ && choose_)
        choose_(index);
    pressed_ = -1;
    update();
}

void ChromeSegments::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    p.fillPath(CVPaint::capsule(track), QColor::fromRgbF(0, 0, 0, 0.35f));
    CVPaint::strokeInside(p, track, track.height() / 2, 1 * z_,
                          CVPaint::vertical(track, QColor::fromRgbF(0, 0, 0, 0.6f), QColor::fromRgbF(1, 1, 1, 0.22f)));
    p.setFont(font_);
    for (int i = 0; i < count(); ++i) {
        const QRectF seg = segmentRect(i);
        // Without an isSelected callback, no segment is shown as selected.
        const bool on = isSelected_ && isSelected_(i);
        if (on)
            p.fillPath(CVPaint::capsule(seg), CVPaint::vertical(seg, pal.accent(), CVPaint::alpha(pal.accent(), 0.6)));
        p.setPen(on ? QColor(Qt::white) : pal.text());
        p.drawText(seg, Qt::AlignCenter, labels_[i]);
    }
}
