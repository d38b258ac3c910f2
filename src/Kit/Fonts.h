#pragma once

#include <QFont>
#include <QString>

// The kit's two font families, embedded in the program so text looks the same
// on every machine: a rounded sans-serif for cvFont and a monospaced one for
// cvMono. Sizes are design points (logical pixels at zoom 100 %), multiplied
// by the building scale of CVZoom.
namespace CVFonts {

// The embedded rounded faces by the family names they carry: the Medium face
// is a family of its own; the Bold face belongs to "Quicksand". Asking for
// "Quicksand" at medium weight would pick some other installed Quicksand face
// (the thin Regular one) or, with none installed, the Bold one.
inline const QString roundedMedium = QStringLiteral("Quicksand Medium");
inline const QString roundedBold = QStringLiteral("Quicksand");
inline const QString mono = QStringLiteral("JetBrains Mono");
// For the few signs the two families lack (arrows, the command key sign).
inline const QString fallback = QStringLiteral("DejaVu Sans");

// Registers the embedded families once; needs the application object.
void ensureLoaded();
// The Qt point size that draws `pixels` logical pixels high on this machine
// (a Qt point is 1.333 pixels at the usual 96 dots per inch).
double pointSizeForPixels(double pixels);
// The embedded face that draws a weight: regular and medium text use the
// Medium face (it reads better light on dark than the thin Regular face),
// semibold and heavier the Bold face (the family stops at bold).
struct Face {
    QString family;
    QFont::Weight weight;
};
Face roundedFace(QFont::Weight weight);

} // namespace CVFonts

// The rounded font at `size` design points; `tracking` is the letter spacing
// in points.
QFont cvFont(double size, QFont::Weight weight = QFont::Normal, double tracking = 0);
// The monospaced font at `size` design points, regular weight.
QFont cvMono(double size);
