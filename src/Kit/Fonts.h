#pragma once

#include <QFont>
#include <QString>

// The kit's two font families, embedded in the program so text looks the same
// on every machine: a rounded sans-serif for cvFont and a monospaced one for
// cvMono. Sizes are design points (logical pixels at zoom 100 %), multiplied
// by the building scale of CVZoom.
namespace CVFonts {

inline const QString rounded = QStringLiteral("Quicksand");
inline const QString mono = QStringLiteral("JetBrains Mono");
// For the few signs the two families lack (arrows, the command key sign).
inline const QString fallback = QStringLiteral("DejaVu Sans");

// Registers the embedded families once; needs the application object.
void ensureLoaded();
// The Qt point size that draws `pixels` logical pixels high on this machine
// (a Qt point is 1.333 pixels at the usual 96 dots per inch).
double pointSizeForPixels(double pixels);
// The face that draws a weight: the rounded family has a medium and a bold
// face; regular text uses the medium face, which reads better light on dark.
QFont::Weight roundedFace(QFont::Weight weight);

} // namespace CVFonts

// The rounded font at `size` design points; `tracking` is the letter spacing
// in points.
QFont cvFont(double size, QFont::Weight weight = QFont::Normal, double tracking = 0);
// The monospaced font at `size` design points, regular weight.
QFont cvMono(double size);
