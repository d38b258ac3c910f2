#pragma once

#include "Base/KitPrefs.h"

#include <QList>
#include <QSizeF>
#include <QString>

class QWidget;

// Whole-window zoom: the preference, the menu levels, and the scale that the
// interface being built is laid out at.
//
// Zoom works like a page zoom: a zoomed tree is built with every size and
// font multiplied by the factor (through cvFont, cvMono, cvPx and the kit's
// own controls), so text is drawn natively at its final size. CVZoomHost
// builds its content inside a Scope; RefreshScheduler refreshes inside the
// Scope of the widget it serves. See docs/ui.md.
namespace CVZoom {

inline const QString key = KitPrefs::zoomKey;
inline constexpr double min = KitPrefs::zoomMin;
inline constexpr double max = KitPrefs::zoomMax;
inline constexpr double step = 0.15;
// The "Zoom Level" items, in whole per cent.
inline const QList<int> levels{85, 100, 115, 130, 150, 175, 200};
// The object name of the zoom host's content frame (its top-leading origin).
inline const QString originID = QStringLiteral("crvn-zoom-origin");

// Rounds to hundredths (halves away from zero), then limits to min...max. A
// value that is not a finite number counts as unset and gives 1.
double clamp(double x);
// The stored factor: unset or 0 gives 1, anything else is clamped.
double value();
// Stores clamp(x).
void setValue(double x);
// "85%" for 85.
QString levelTitle(int percent);

// The menu commands.
void zoomIn();
void zoomOut();
void actualSize();
void setLevel(int percent);

// The factor the interface being built right now is laid out at (1 outside
// any Scope).
double scale();

// Makes `factor` the building scale until it ends; scopes nest.
class Scope {
public:
    explicit Scope(double factor);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    double previous_;
};

// The factor of the zoom host that holds `widget` (1 when none does).
double scaleOf(const QWidget* widget);
// Marks `widget` as the root of a tree laid out at `factor`.
void markScaled(QWidget* widget, double factor);

// Geometry of a zoom host: the logical layout size L (the available size
// divided by the factor, but at least the minimum size), the scaled size L×z
// that scrolls, and whether each axis overflows by more than one point.
struct Layout {
    QSizeF logical;
    QSizeF scaled;
    bool scrollsX = false;
    bool scrollsY = false;

    static Layout make(QSizeF available, QSizeF minSize, double factor);
};

} // namespace CVZoom

// A design size in points (logical pixels at 100 %) at the building scale,
// rounded to whole pixels: for layout margins, spacings and fixed sizes.
int cvPx(double points);
