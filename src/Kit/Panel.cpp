/*
 * Paints a rounded, bordered panel behind a padded vertical layout, at the zoom scale in force
 * when the panel was built.
 */
#include "Kit/Panel.h"

#include "Kit/KitHost.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"

#include <QPainter>
#include <QVBoxLayout>

CVPanel::CVPanel(double radius, double padding, QWidget* parent)
    : QWidget(parent), content_(new QVBoxLayout(this)), radius_(radius), z_(CVZoom::scale())
{
    const int pad = cvPx(padding);
    content_->setContentsMargins(pad, pad, pad, pad);
    content_->setSpacing(0);
}

void CVPanel::paintEvent(QPaintEvent*)
{
    // The theme is read on every paint, so a theme change shows at the next repaint.
    const CVKitTheme theme = CRVNKitHost::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Radius and the one-point border are multiplied by z_, the scale taken at construction, so
    // the panel keeps the size it was built at.
    p.fillPath(CVPaint::rounded(r, radius_ * z_), CVPaint::vertical(r, theme.panelTop, theme.panelBottom));
    CVPaint::strokeInside(p, r, radius_ * z_, 1 * z_,
                          CVPaint::vertical(r, QColor::fromRgbF(1, 1, 1, 0.35f), QColor::fromRgbF(0, 0, 0, 0.5f)));
}
