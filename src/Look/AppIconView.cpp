/*
 * Draws an app's desktop icon or, when there is none, a grey rounded tile with the app's first
 * letter, as a fixed square whose side is the given size times the zoom read at construction.
 * paintEvent calls icon() only when snapshot mode is off and a lookup is set. icon() queries the
 * lookup again at most once a minute and empties the cached pixmap whenever it does. drawn()
 * redraws that pixmap only when the icon-or-tile choice, the pixel side or the device ratio no
 * longer match.
 */
#include "Look/AppIconView.h"

#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/AppIcon.h"
#include "Look/VellRender.h"
#include "Shared/WallClock.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

// An empty lookup makes every view draw its tile.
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
    // Clearing the ask time makes the next paint query the new app at once, whatever is left of
    // the minute.
    askedAt_.reset();
    drawn_ = QPixmap();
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

namespace {
constexpr double askAgain = 60;
} // namespace

std::optional<QIcon> AppIconView::icon()
{
    const double now = WallClock::now();
    // A clock set back asks again too.
    if (!askedAt_ || now - *askedAt_ >= askAgain || now < *askedAt_) {
        icon_ = lookup(app_);
        askedAt_ = now;
        drawn_ = QPixmap();
    }
    return icon_;
}

const QPixmap& AppIconView::drawn(const std::optional<QIcon>& icon)
{
    const qreal dpr = devicePixelRatioF();
    const double s = size_ * z_;
    // Example: size 22 at zoom 1.5 and ratio 2 gives s = 33 and a 66-pixel pixmap painted over 33
    // logical units.
    const int side = int(std::ceil(s * dpr));
    // A different icon with the same icon-or-tile choice still redraws, because icon() empties
    // drawn_ whenever it asks.
    if (!drawn_.isNull() && drawnTile_ == !icon && drawn_.width() == side && drawn_.devicePixelRatio() == dpr)
        return drawn_;
    drawn_ = QPixmap(side, side);
    drawn_.setDevicePixelRatio(dpr);
    drawn_.fill(Qt::transparent);
    drawnTile_ = !icon;
    QPainter p(&drawn_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, s, s);
    if (icon) {
        icon->paint(&p, box.toAlignedRect());
        return drawn_;
    }
    p.fillPath(CVPaint::rounded(box, s * 0.25), CVPaint::vertical(box, CVPaint::grey(0.55), CVPaint::grey(0.25)));
    p.setFont(cvFont(size_ * 0.55, QFont::ExtraBold));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, letter(app_.name));
    return drawn_;
}

void AppIconView::paintEvent(QPaintEvent*)
{
    // Pictures never ask.
    const std::optional<QIcon> shown = !VellRender::snapshotMode() && lookup ? icon() : std::nullopt;
    QPainter p(this);
    p.drawPixmap(0, 0, drawn(shown));
}
