#include "Kit/Paint.h"

#include "Kit/Zoom.h"

#include <QCache>
#include <QPaintDevice>
#include <QPainter>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace CVPaint {

QColor alpha(const QColor& color, double a)
{
    QColor c = color;
    c.setAlphaF(float(color.alphaF() * a));
    return c;
}

QColor grey(double level, double a)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(a));
}

QLinearGradient vertical(const QRectF& rect, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    return rounded(rect, rect.height() / 2);
}

void strokeInside(QPainter& p, const QRectF& rect, double radius, double width, const QBrush& brush)
{
    const double h = width / 2;
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(brush, width));
    p.drawPath(rounded(rect.adjusted(h, h, -h, -h), std::max(0.0, radius - h)));
    p.restore();
}

std::array<int, 3> blurBoxes(double sigma)
{
    const int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i)
        sizes[i] = i < m ? wl : wu;
    return sizes;
}

namespace {

// A pixel's channels 0 and 2 (or, shifted by 8, 1 and 3), 32 bits apart:
// one 64-bit add then moves two channel sums, which stay below 2^20.
quint64 spread(quint32 px)
{
    return (px & 0xFF) | (quint64((px >> 16) & 0xFF) << 32);
}

// One box pass over `count` pixels `stride` apart; outside the image is clear.
// Every output channel is (sum + window / 2) / window, the division made as
// a multiplication that is exact for every sum a window of bytes can reach.
void boxLine(quint32* line, int count, int stride, int radius, std::vector<quint64>& tmp)
{
    // The line's pixels spread, between `radius` clear pixels on either side,
    // so that the window never leaves the buffer.
    const size_t pad = size_t(radius);
    tmp.assign(2 * (size_t(count) + 2 * pad), 0);
    for (int i = 0; i < count; ++i) {
        const quint32 px = line[i * stride];
        tmp[2 * (pad + size_t(i))] = spread(px);
        tmp[2 * (pad + size_t(i)) + 1] = spread(px >> 8);
    }
    const quint64 window = 2 * quint64(radius) + 1;
    const quint64 half = window / 2;
    // ceil(2^40 / window): for sums below 256 x window and windows below
    // 2^16, the excess over 2^40 / window never carries the product into the
    // next integer, so the quotient is exact.
    Q_ASSERT(window < (1 << 16));
    const quint64 reciprocal = ((quint64(1) << 40) + window - 1) / window;
    const auto mean = [&](quint64 sums, int shift) {
        return quint32((((sums >> shift) & 0xFFFFFFFF) + half) * reciprocal >> 40);
    };
    quint64 evens = 0, odds = 0;
    for (size_t j = 0; j < 2 * pad; ++j) {
        evens += tmp[2 * j];
        odds += tmp[2 * j + 1];
    }
    for (int i = 0; i < count; ++i) {
        const size_t enter = size_t(i) + 2 * pad;
        evens += tmp[2 * enter];
        odds += tmp[2 * enter + 1];
        line[i * stride] = mean(evens, 0) | mean(odds, 0) << 8 | mean(evens, 32) << 16 | mean(odds, 32) << 24;
        evens -= tmp[2 * size_t(i)];
        odds -= tmp[2 * size_t(i) + 1];
    }
}

// Costs in kilobytes, at 100 % zoom on a screen of one device pixel per
// point; layers grow with the square of both, and so do the budgets. Beyond
// a budget the layers drawn least recently go first. Shadows and glows of
// shapes and icons: all nine screens and the window around them draw about
// 0.8 MB of them; what outgrows that are layers no screen draws any more (a
// bar's glow at the width of an earlier look, a screen out of sight).
constexpr qsizetype shapesKB = 2 * 1024;
// Blurred strokes are the graph's glows: every look draws new ones and never
// the old ones again, so in a shared budget they would push out the shapes.
// Room for the graph's two strokes (0.4 MB) of a few looks.
constexpr qsizetype strokesKB = 1024;

QCache<QByteArray, QImage>& cache();
QCache<QByteArray, QImage>& strokeCache();

double pixelsPerPoint = 1;

// Run before a new layer goes in (drawing what is kept asks nothing).
void fitBudgets(double devicePixelRatio)
{
    const double grow = std::max(1.0, devicePixelRatio * CVZoom::value());
    if (grow == pixelsPerPoint)
        return;
    pixelsPerPoint = grow;
    cache().setMaxCost(qsizetype(double(shapesKB) * grow * grow));
    strokeCache().setMaxCost(qsizetype(double(strokesKB) * grow * grow));
}

QCache<QByteArray, QImage>& cache()
{
    static QCache<QByteArray, QImage> images(shapesKB);
    return images;
}

QCache<QByteArray, QImage>& strokeCache()
{
    static QCache<QByteArray, QImage> images(strokesKB);
    return images;
}

void drawBlurred(QPainter& p, const QPainterPath& path, const QColor& color, double strokeWidth, double sigma,
                 QPointF offset)
{
    QCache<QByteArray, QImage>& layers = strokeWidth > 0 ? strokeCache() : cache();
    if (path.isEmpty() || color.alpha() == 0)
        return;
    // Image pixels per logical pixel. A wide blur loses nothing when it is
    // worked out at half resolution and drawn smoothly enlarged, at a quarter
    // of the cost.
    const double deviceDpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double dpr = sigma * deviceDpr >= 4 ? deviceDpr / 2 : deviceDpr;
    const double margin = std::ceil(3 * sigma + strokeWidth / 2 + 1);
    const QRectF bounds = path.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QPointF origin(std::floor(bounds.left()), std::floor(bounds.top()));

    QByteArray key;
    const auto put = [&key](double v) {
        const qint32 q = qint32(std::lround(v * 64));
        key.append(reinterpret_cast<const char*>(&q), sizeof q);
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        put(e.type);
        put(e.x - origin.x());
        put(e.y - origin.y());
    }
    for (double v : {double(color.rgba()), strokeWidth, sigma, dpr, bounds.width(), bounds.height()})
        put(v);

    const QImage* image = layers.object(key);
    if (!image) {
        const QSize px(int(std::ceil((bounds.right() - origin.x()) * dpr)),
                       int(std::ceil((bounds.bottom() - origin.y()) * dpr)));
        auto* img = new QImage(px, QImage::Format_ARGB32_Premultiplied);
        img->fill(Qt::transparent);
        {
            QPainter ip(img);
            ip.setRenderHint(QPainter::Antialiasing);
            ip.scale(dpr, dpr);
            ip.translate(-origin);
            if (strokeWidth > 0) {
                // As separate square-ended lines of the opaque colour: the
                // raster engine draws those on its fast path, at a tenth of
                // the cost of one joined outline, and under the blur their
                // ends and overlaps look the same as round joins. The
                // colour's alpha goes on when the layer is laid over.
                QColor solid = color;
                solid.setAlpha(255);
                ip.setPen(QPen(solid, strokeWidth, Qt::SolidLine, Qt::SquareCap));
                for (const QPolygonF& polygon : path.toSubpathPolygons()) {
                    QList<QLineF> lines;
                    lines.reserve(polygon.size());
                    for (qsizetype i = 1; i < polygon.size(); ++i)
                        lines.append(QLineF(polygon[i - 1], polygon[i]));
                    ip.drawLines(lines);
                }
            } else {
                ip.setPen(Qt::NoPen);
                ip.setBrush(color);
                ip.drawPath(path);
            }
        }
        blur(*img, sigma * dpr);
        image = img;
        fitBudgets(deviceDpr);
        layers.insert(key, img, std::max<qsizetype>(1, img->sizeInBytes() / 1024));
    }
    p.save();
    if (strokeWidth > 0)
        p.setOpacity(p.opacity() * color.alphaF());
    p.setRenderHint(QPainter::SmoothPixmapTransform, dpr != deviceDpr);
    const QRectF target(origin + offset, QSizeF(image->size()) / dpr);
    paintInBands(p, target, [&] { p.drawImage(target, *image); });
    p.restore();
}

} // namespace

void blur(QImage& image, double sigma)
{
    if (sigma < 0.3 || image.isNull())
        return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const int stride = int(image.bytesPerLine() / 4);
    auto* bits = reinterpret_cast<quint32*>(image.bits());
    std::vector<quint64> tmp;
    // A glow's layer is mostly clear (a line across a tall box), and a box
    // over clear pixels leaves them clear: each pass works only from `radius`
    // before a line's first inked pixel to `radius` after its last, which
    // gives the same pixels as the whole line at a fraction of the cost.
    const auto pass = [&](quint32* line, int count, int step, int radius) {
        int first = 0;
        while (first < count && line[first * step] == 0)
            ++first;
        if (first == count)
            return;
        int last = count - 1;
        while (line[last * step] == 0)
            --last;
        first = std::max(first - radius, 0);
        last = std::min(last + radius, count - 1);
        boxLine(line + first * step, last - first + 1, step, radius, tmp);
    };
    for (int box : blurBoxes(sigma)) {
        const int r = (box - 1) / 2;
        for (int y = 0; y < h; ++y)
            pass(bits + y * stride, w, 1, r);
        for (int x = 0; x < w; ++x)
            pass(bits + x, h, stride, r);
    }
}

void paintInBands(QPainter& p, const QRectF& area, const std::function<void()>& paint)
{
    const QTransform& world = p.worldTransform();
    const double rowsPerUnit = (p.device() ? p.device()->devicePixelRatioF() : 1.0) * world.m22();
    constexpr double bandRows = 64;
    if (!world.isAffine() || world.isRotating() || rowsPerUnit <= 0 || area.height() * rowsPerUnit < 96) {
        paint();
        return;
    }
    const int step = std::max(1, int(bandRows / rowsPerUnit));
    const QRect whole = area.toAlignedRect();
    for (int top = whole.top(); top <= whole.bottom(); top += step) {
        p.save();
        p.setClipRect(QRect(whole.left(), top, whole.width(), std::min(step, whole.bottom() + 1 - top)),
                      Qt::IntersectClip);
        paint();
        p.restore();
    }
}

void drawShadow(QPainter& p, const QPainterPath& shape, const QColor& color, double radius, QPointF offset)
{
    drawBlurred(p, shape, color, 0, radius / 2, offset);
}

void drawBlurredImage(QPainter& p, const QImage& image, QPointF topLeft, double radius)
{
    if (image.isNull())
        return;
    const double dpr = image.devicePixelRatio();
    const double sigma = radius / 2 * dpr;
    const int margin = int(std::ceil(3 * sigma + 1));
    // Icons are small: their bits make a cheap key.
    const QByteArray key = QByteArray("image:") +
                           QByteArray::number(qHashBits(image.constBits(), size_t(image.sizeInBytes()))) + ':' +
                           QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()) + ':' +
                           QByteArray::number(sigma);
    const QImage* blurred = cache().object(key);
    if (!blurred) {
        auto* img = new QImage(image.width() + 2 * margin, image.height() + 2 * margin,
                               QImage::Format_ARGB32_Premultiplied);
        img->fill(Qt::transparent);
        {
            QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            source.setDevicePixelRatio(1);
            QPainter ip(img);
            ip.drawImage(margin, margin, source);
        }
        blur(*img, sigma);
        img->setDevicePixelRatio(dpr);
        blurred = img;
        fitBudgets(dpr);
        cache().insert(key, img, std::max<qsizetype>(1, img->sizeInBytes() / 1024));
    }
    p.drawImage(topLeft - QPointF(margin / dpr, margin / dpr), *blurred);
}

void drawBlurredStroke(QPainter& p, const QPainterPath& path, const QColor& color, double width, double sigma)
{
    drawBlurred(p, path, color, width, sigma, {});
}

qsizetype cachedBytes()
{
    return (cache().totalCost() + strokeCache().totalCost()) * 1024;
}

qsizetype cacheBudget()
{
    return (cache().maxCost() + strokeCache().maxCost()) * 1024;
}

} // namespace CVPaint
