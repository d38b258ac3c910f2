#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRectF>

#include <array>
#include <functional>

class QPainter;

// Drawing helpers shared by the kit's and the application's controls. Light
// comes from the top: vertical gradients run from their first colour at the
// top edge to the last at the bottom edge; borders are drawn inside a shape's
// edge; glows are shadows in the element's own colour with no offset.
namespace CVPaint {

// `color` at opacity `alpha` (0...1).
QColor alpha(const QColor& color, double alpha);
// An opaque (or `alpha`) sRGB grey of white level `level`.
QColor grey(double level, double alpha = 1);

QLinearGradient vertical(const QRectF& rect, const QColor& top, const QColor& bottom);
QPainterPath rounded(const QRectF& rect, double radius);
QPainterPath capsule(const QRectF& rect);
// A `width` wide border inside the edge of the rounded rectangle (a capsule
// when `radius` is half the height or more).
void strokeInside(QPainter& p, const QRectF& rect, double radius, double width, const QBrush& brush);

// Gaussian blur of a premultiplied image with standard deviation `sigma` in
// device pixels (three box passes per axis).
void blur(QImage& image, double sigma);
// The widths of those three boxes (odd, in pixels).
std::array<int, 3> blurBoxes(double sigma);
// Draws `shape` filled with `color` and blurred, moved by `offset`: a shadow,
// or with no offset in the element's own colour, a glow. `radius` is the
// design blur radius (the standard deviation is half of it). Results are cached.
void drawShadow(QPainter& p, const QPainterPath& shape, const QColor& color, double radius, QPointF offset = {});
// Draws `image` (drawn in one colour) blurred at `topLeft`: the glow of an
// icon. `radius` as for drawShadow. Results are cached.
void drawBlurredImage(QPainter& p, const QImage& image, QPointF topLeft, double radius);
// Draws `path` stroked (round caps and joins) and blurred with standard
// deviation `sigma` logical pixels. Results are cached.
void drawBlurredStroke(QPainter& p, const QPainterPath& path, const QColor& color, double width, double sigma);

// Runs `paint`, which draws inside `area`, once per band of device rows with
// the painter clipped to that band: every pixel comes out as one run would
// make it. The raster engine hands a fill of 96 device rows or more (a tall
// line or layer) to its worker threads and waits for them; for what is drawn
// again after every look, waking them costs more than the pixels.
void paintInBands(QPainter& p, const QRectF& area, const std::function<void()>& paint);

// The blurred layers kept for the draws above, least recently drawn dropped
// first beyond the budget: the bytes they hold now, and the budget.
qsizetype cachedBytes();
qsizetype cacheBudget();

} // namespace CVPaint
