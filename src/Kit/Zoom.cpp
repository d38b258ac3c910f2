/*
 * Reads and writes the stored zoom factor and tracks the scale at which widgets are being built.
 * buildScale is one file-level value that Scope swaps in and restores, so nested scopes unwind in
 * reverse order and cvPx reads the innermost one. scaleOf instead finds a factor recorded by
 * markScaled on a widget or one of its ancestors.
 */
#include "Kit/Zoom.h"

#include "Base/KitPrefs.h"
#include "Platform/Settings.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace CVZoom {

namespace {

double buildScale = 1.0;
const char* const scaleProperty = "crvnZoomScale";

} // namespace

double clamp(double x)
{
    return KitPrefs::clampZoom(x);
}

double value()
{
    return KitPrefs::zoom();
}

void setValue(double x)
{
    Settings::shared().setValue(key, clamp(x));
}

QString levelTitle(int percent)
{
    return QString::number(percent) + u'%';
}

void zoomIn()
{
    // For example, 1.0 becomes 1.15, and setValue clamps the result.
    setValue(value() + step);
}
void zoomOut()
{
    setValue(value() - step);
}
void actualSize()
{
    // This stores 1.0 directly, without going through clamp.
    Settings::shared().setValue(key, 1.0);
}
void setLevel(int percent)
{
    // For example, 85 becomes 0.85.
    setValue(percent / 100.0);
}

double scale()
{
    return buildScale;
}

Scope::Scope(double factor) : previous_(buildScale)
{
    buildScale = factor;
}

Scope::~Scope()
{
    buildScale = previous_;
}

double scaleOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(scaleProperty);
        if (v.isValid())
            return v.toDouble();
    }
    return 1.0;
}

void markScaled(QWidget* widget, double factor)
{
    widget->setProperty(scaleProperty, factor);
}

Layout Layout::make(QSizeF available, QSizeF minSize, double factor)
{
    Layout l;
    l.logical = QSizeF(std::max(available.width() / factor, minSize.width()),
                       std::max(available.height() / factor, minSize.height()));
    l.scaled = l.logical * factor;
    // Example: 800 available at factor 1.25 with a minimum of 700 gives logical max(640, 700) =
    // 700 and scaled 875. Since 801 < 875, the axis scrolls.
    l.scrollsX = available.width() + 1 < l.scaled.width();
    l.scrollsY = available.height() + 1 < l.scaled.height();
    return l;
}

} // namespace CVZoom

int cvPx(double points)
{
    // For example, 10 points at scale 1.15 is 11.5, which lround makes 12 (halves round away from
    // zero).
    return int(std::lround(points * CVZoom::scale()));
}
