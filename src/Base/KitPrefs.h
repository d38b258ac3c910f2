#pragma once

#include <QString>

#include <optional>

// The interface kit's two stored choices, read here below the kit so that
// code without a user interface (the child modes) reads them exactly as the
// kit does. The kit's own names (CRVNThemes::key, CVZoom::value, ...) use these.
namespace KitPrefs {

inline const QString themeKey = QStringLiteral("crvn.theme");
inline const QString zoomKey = QStringLiteral("crvn.zoom");
inline constexpr double zoomMin = 0.85;
inline constexpr double zoomMax = 2.0;

// The text stored under the theme key, if a text is stored there.
std::optional<QString> storedThemeID();

// Rounds to hundredths (halves away from zero), then limits to
// zoomMin...zoomMax. A value that is not a finite number counts as unset and
// gives 1.
double clampZoom(double x);
// The stored zoom factor: unset or 0 gives 1, anything else is clamped.
double zoom();

} // namespace KitPrefs
