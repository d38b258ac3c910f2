#include "Kit/Zoom.h"

#include "Platform/Settings.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace CVZoom {

namespace {

double buildScale = 1.0;
const char* const scaleProperty = "crvnZoomScale";

// How the defaults system reads a double: numbers as they are, numeric texts
// parsed, Booleans as 1 and 0, anything else as 0.
double storedDouble()
{
    const QVariant v = Settings::shared().value(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::QString: return v.toString().trimmed().toDouble();
    default: return v.canConvert<double>() ? v.toDouble() : 0;
    }
}

} // namespace

double clamp(double x)
{
    if (!std::isfinite(x))
        return 1.0;
    const double rounded = std::round(x * 100) / 100;
    return std::min(std::max(rounded, min), max);
}

double value()
{
    const double stored = storedDouble();
    return stored == 0 ? 1.0 : clamp(stored);
}

void setValue(double x)
{
    Settings::shared().setValue(key, clamp(x));
}

QString levelTitle(int percent)
{
    return QString::number(percent) + u'%';
}

void zoomIn() { setValue(value() + step); }
void zoomOut() { setValue(value() - step); }
void actualSize() { Settings::shared().setValue(key, 1.0); }
void setLevel(int percent) { setValue(percent / 100.0); }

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
    l.scrollsX = available.width() + 1 < l.scaled.width();
    l.scrollsY = available.height() + 1 < l.scaled.height();
    return l;
}

} // namespace CVZoom

int cvPx(double points)
{
    return int(std::lround(points * CVZoom::scale()));
}
