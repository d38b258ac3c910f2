#include "Look/AppIconView.h"

#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/AppIcon.h"
#include "Look/VellRender.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

AppIconView::Lookup AppIconView::lookup = AppResolver::icon;

AppIconView::AppIconView(const AppIdentity& app, double size, QWidget* parent)
    : QWidget(parent), app_(app), size_(size), z_(CVZoom::scale())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AppIconView::setApp(const AppIdentity& app)
{
    if (app == app_)
        return;
    app_ = app;
    update();
}

QString AppIconView::letter(const QString& name)
{
    if (name.isEmpty())
        return {};
    // The first user-perceived character: a letter with its accents, an
    // emoji with its modifiers.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

bool AppIconView::showsTile() const
{
    return VellRender::snapshotMode() || !lookup || !lookup(app_);
}

QSize AppIconView::sizeHint() const
{
    const int side = int(std::lround(size_ * z_));
    return QSize(side, side);
}

void AppIconView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double s = size_ * z_;
    const QRectF box(0, 0, s, s);
    // Asked for at every paint: an app removed since the last one shows its
    // tile. Pictures never ask.
    if (!VellRender::snapshotMode() && lookup) {
        if (const auto icon = lookup(app_)) {
            icon->paint(&p, box.toAlignedRect());
            return;
        }
    }
    p.fillPath(CVPaint::rounded(box, s * 0.25), CVPaint::vertical(box, CVPaint::grey(0.55), CVPaint::grey(0.25)));
    p.setFont(cvFont(size_ * 0.55, QFont::ExtraBold));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, letter(app_.name));
}
