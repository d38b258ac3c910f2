#include "Look/GlassRow.h"

#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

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

void GlassRow::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double radius = 12 * z_;
    p.fillPath(CVPaint::rounded(r, radius),
               selected_ ? CVPaint::alpha(pal.accent(), 0.35) : QColor::fromRgbF(1, 1, 1, 0.045f));
    CVPaint::strokeInside(p, r, radius, 1 * z_,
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
