#include "Base/KitPrefs.h"

#include "Platform/Settings.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace KitPrefs {

namespace {

// How the defaults system reads a double: numbers as they are, numeric texts
// parsed, Booleans as 1 and 0, anything else as 0.
double storedDouble(const QString& key)
{
    const QVariant v = Settings::shared().value(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::QString: return v.toString().trimmed().toDouble();
    default: return v.canConvert<double>() ? v.toDouble() : 0;
    }
}

} // namespace

std::optional<QString> storedThemeID()
{
    const QVariant stored = Settings::shared().value(themeKey);
    if (stored.typeId() == QMetaType::QString)
        return stored.toString();
    return std::nullopt;
}

double clampZoom(double x)
{
    if (!std::isfinite(x))
        return 1.0;
    const double rounded = std::round(x * 100) / 100;
    return std::min(std::max(rounded, zoomMin), zoomMax);
}

double zoom()
{
    const double stored = storedDouble(zoomKey);
    return stored == 0 ? 1.0 : clampZoom(stored);
}

} // namespace KitPrefs
