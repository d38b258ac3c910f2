/*
 * Builds the kit's QFonts. The embedded font files are registered on first use, design pixel sizes
 * scaled by CVZoom are turned into point sizes for the primary screen, and a requested weight is
 * mapped to one of two embedded rounded faces. cvFont and cvMono both go through make(), which
 * puts the fallback family after the chosen one.
 */
#include "Kit/Fonts.h"

#include "Kit/Zoom.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace CVFonts {

void ensureLoaded()
{
    // The static's initializer runs once per process, so later calls do nothing. A file that fails
    // to load only logs a warning.
    static const bool loaded = [] {
        bool ok = true;
        for (const char* file :
             {":/fonts/Quicksand-Medium.ttf", ":/fonts/Quicksand-Bold.ttf", ":/fonts/JetBrainsMono-Regular.ttf"}) {
            if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0) {
                qWarning("cannot load the embedded font %s", file);
                ok = false;
            }
        }
        return ok;
    }();
    Q_UNUSED(loaded);
}

double pointSizeForPixels(double pixels)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, 96 dpi is assumed.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // 16 pixels at 96 dpi gives 12 points; at 120 dpi it gives 9.6.
    return pixels * 72.0 / dpi;
}

Face roundedFace(QFont::Weight weight)
{
    // QFont::Normal (400) and Medium (500) fall below DemiBold (600) and get the medium face;
    // DemiBold, Bold and heavier get the bold face.
    if (weight >= QFont::DemiBold)
        return {roundedBold, QFont::Bold};
    return {roundedMedium, QFont::Medium};
}

} // namespace CVFonts

namespace {

QFont make(const QString& family, double size, QFont::Weight weight)
{
    CVFonts::ensureLoaded();
    QFont font;
    font.setFamilies({family, CVFonts::fallback});
    // The zoom is applied before the conversion: 13 design points at scale 1.5 ask for 19.5
    // pixels.
    font.setPointSizeF(CVFonts::pointSizeForPixels(size * CVZoom::scale()));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

QFont cvFont(double size, QFont::Weight weight, double tracking)
{
    const CVFonts::Face face = CVFonts::roundedFace(weight);
    QFont font = make(face.family, size, face.weight);
    // Tracking grows with the zoom, like the size. Zero leaves the font's default spacing
    // untouched.
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking * CVZoom::scale());
    return font;
}

QFont cvMono(double size)
{
    return make(CVFonts::mono, size, QFont::Normal);
}
