#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The interface's icons, looked up by their symbol names ("bell.badge.fill").
// Each name maps to an icon embedded at build time (assets/symbols/symbols.map);
// icons are one colour and tinted when drawn.
namespace Symbols {

bool has(const QString& name);
// Every name that resolves.
QStringList names();
// The square, in design points, that an icon takes beside text of `fontSize`.
double boxFor(double fontSize);
// The icon tinted with `color`, `pixels` device pixels square. An unknown
// name gives a null image (and one warning per name).
QImage image(const QString& name, int pixels, const QColor& color);
// Draws the icon centred in `box` (logical coordinates of the painter).
void paint(QPainter& p, const QRectF& box, const QString& name, const QColor& color);

} // namespace Symbols
