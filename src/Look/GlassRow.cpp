#include "Look/GlassRow.h"

#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

GlassRow::GlassRow(QWidget* content, bool selected, QWidget* parent)
    : QWidget(parent), content_(content), selected_(selected), z_(CVZoom::scale())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(cvPx(12), cvPx(8), cvPx(12), cvPx(8));
    layout->setSpacing(0);
    if (content_)
        layout->addWidget(content_);
}

void GlassRow::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

namespace {

// The row's border, one device pixel wide: its straight runs are whole
// pixels, filled as rectangles, and only the four corners go through the
// stroker (which costs far more on a row's whole outline). The pixels come
// out exactly as stroking the whole outline; other widths and scales stroke
// it whole.
void border(QPainter& p, const QRectF& r, double radius, double width, qreal dpr, const QColor& color)
{
    const QRect box = r.toRect();
    const int corner = int(std::ceil(radius)) + 1;
    if (width != 1 || dpr != 1 || QRectF(box) != r || box.width() <= 2 * corner || box.height() <= 2 * corner) {
        CVPaint::strokeInside(p, r, radius, width, color);
        return;
    }
    p.fillRect(QRect(box.left() + corner, box.top(), box.width() - 2 * corner, 1), color);
    p.fillRect(QRect(box.left() + corner, box.bottom(), box.width() - 2 * corner, 1), color);
    p.fillRect(QRect(box.left(), box.top() + corner, 1, box.height() - 2 * corner), color);
    p.fillRect(QRect(box.right(), box.top() + corner, 1, box.height() - 2 * corner), color);
    const int right = box.right() - corner + 1;
    const int bottom = box.bottom() - corner + 1;
    for (const QRect& clip : {QRect(box.left(), box.top(), corner, corner), QRect(right, box.top(), corner, corner),
                              QRect(box.left(), bottom, corner, corner), QRect(right, bottom, corner, corner)}) {
        p.save();
        p.setClipRect(clip, Qt::IntersectClip);
        CVPaint::strokeInside(p, r, radius, width, color);
        p.restore();
    }
}

} // namespace

void GlassRow::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double radius = 12 * z_;
    p.fillPath(CVPaint::rounded(r, radius),
               selected_ ? CVPaint::alpha(pal.accent(), 0.35) : QColor::fromRgbF(1, 1, 1, 0.045f));
    border(p, r, radius, 1 * z_, devicePixelRatioF(),
           selected_ ? CVPaint::alpha(pal.incoming(), 0.7) : QColor::fromRgbF(1, 1, 1, 0.07f));
}

// Presses that no child takes (labels, the room between columns, the
// padding) land here: the whole rectangle is the row.
void GlassRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    event->accept();
}

void GlassRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (!click)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    Q_EMIT clicked();
}
