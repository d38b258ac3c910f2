#include "Kit/Paint.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

// A graph that moves on at every look draws new blurred layers each time:
// what the cache keeps of them stays within its budget, however long it runs.
TEST(Paint, BlurredLayersStayWithinTheirBudget)
{
    QImage canvas(1200, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    for (int look = 0; look < 300; ++look) {
        QPainterPath line;
        line.moveTo(0, 200);
        for (int x = 0; x <= 1100; x += 50)
            line.lineTo(x, 200 + ((x * 7 + look * 13) % 150));
        CVPaint::drawBlurredStroke(p, line, Qt::cyan, 5, 6);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(10, 10, 100 + look, 6), 3, 3);
        CVPaint::drawShadow(p, bar, Qt::cyan, 3);
        ASSERT_LE(CVPaint::cachedBytes(), CVPaint::cacheBudget());
    }
    EXPECT_GT(CVPaint::cachedBytes(), 0);
}

namespace {

// The plain definition of one box pass: each channel the rounded mean of the
// window's bytes, pixels outside the line counting as clear.
void plainBox(quint32* line, int count, int stride, int radius)
{
    std::vector<quint32> in(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        in[size_t(i)] = line[i * stride];
    const quint32 window = quint32(2 * radius + 1);
    for (int i = 0; i < count; ++i) {
        quint32 out = 0;
        for (int c = 0; c < 4; ++c) {
            quint32 sum = 0;
            for (int j = std::max(0, i - radius); j <= std::min(count - 1, i + radius); ++j)
                sum += (in[size_t(j)] >> (8 * c)) & 0xFF;
            out |= ((sum + window / 2) / window) << (8 * c);
        }
        line[i * stride] = out;
    }
}

} // namespace

// The blur gives exactly the three plain box passes, rows then columns, at
// every width of box the program uses and at the edges of the image, for
// inked images and for mostly clear ones (a glow's line across a tall box,
// a lone pixel in a corner, nothing at all).
TEST(Paint, BlurEqualsThePlainBoxPasses)
{
    std::mt19937 random(7);
    enum class Ink { everywhere, line, corner, none };
    for (const Ink ink : {Ink::everywhere, Ink::line, Ink::corner, Ink::none})
        for (const double sigma : {0.5, 1.0, 2.0, 3.0, 6.0, 12.0, 40.0}) {
            QImage image(ink == Ink::everywhere ? 37 : 97, ink == Ink::everywhere ? 23 : 61,
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            const auto inked = [&](int x, int y) {
                switch (ink) {
                case Ink::everywhere: return true;
                case Ink::line: // low and flat, with one spike to the top
                    return (y >= 50 && y <= 52) || (x >= 60 && x <= 62 && y >= 3);
                case Ink::corner: return x == 96 && y == 0;
                case Ink::none: return false;
                }
                return false;
            };
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (!inked(x, y))
                        continue;
                    const int alpha = int(random() % 256);
                    // Premultiplied: no channel above its alpha; a few full-white
                    // pixels reach the largest sums.
                    const auto channel = [&] { return alpha ? int(random() % quint32(alpha + 1)) : 0; };
                    image.setPixel(x, y, x % 5 == 0 ? 0xFFFFFFFFu : qRgba(channel(), channel(), channel(), alpha));
                }
            }
            QImage expected = image;
            const int stride = int(expected.bytesPerLine() / 4);
            auto* bits = reinterpret_cast<quint32*>(expected.bits());
            for (const int box : CVPaint::blurBoxes(sigma)) {
                for (int y = 0; y < expected.height(); ++y)
                    plainBox(bits + y * stride, expected.width(), 1, (box - 1) / 2);
                for (int x = 0; x < expected.width(); ++x)
                    plainBox(bits + x, expected.height(), stride, (box - 1) / 2);
            }
            CVPaint::blur(image, sigma);
            EXPECT_EQ(image, expected) << "sigma " << sigma << ", ink " << int(ink);
        }
}

// Painted in bands, a layer or a tall grid line must come out as one paint
// makes it: no row twice (a darker seam under a translucent colour), none
// left out, at any stretch, offset and device scale.
TEST(Paint, PaintingInBandsEqualsOnePaint)
{
    QImage layer(160, 90, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            layer.setPixel(x, y, qPremultiply(qRgba(x * 3 % 256, y * 5 % 256, (x + y) % 256, 40 + (x * y) % 200)));

    struct Case {
        double dpr;
        QRectF target;
        double opacity;
    };
    const Case cases[] = {
        {1, QRectF(3, 7, 320, 180), 1},        // stretched twice, as the graph's glow
        {1, QRectF(0.5, 2.25, 301, 233), 0.9}, // fractional edges, translucent
        {2, QRectF(4, 5, 160, 150), 0.6},      // a device of two pixels per point
        {1.5, QRectF(1, 1, 200, 170), 1},      // and of one and a half
        {1, QRectF(10, 10, 100, 40), 1},       // short enough for one paint
    };
    for (const Case& c : cases) {
        const auto render = [&](bool banded, bool lines) {
            QImage out(QSize(340, 260) * c.dpr, QImage::Format_ARGB32_Premultiplied);
            out.setDevicePixelRatio(c.dpr);
            out.fill(qRgb(20, 30, 40));
            QPainter p(&out);
            p.setOpacity(c.opacity);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setPen(QPen(QColor(255, 255, 255, 90), 1));
            const auto paint = [&] {
                if (!lines) {
                    p.drawImage(c.target, layer);
                    return;
                }
                for (double x = c.target.left() + 0.5; x < c.target.right(); x += 37)
                    p.drawLine(QPointF(x, c.target.top()), QPointF(x, c.target.bottom()));
            };
            if (banded)
                CVPaint::paintInBands(p, c.target.adjusted(-1, -1, 1, 1), paint);
            else
                paint();
            return out;
        };
        for (const bool lines : {false, true})
            EXPECT_EQ(render(true, lines), render(false, lines))
                << (lines ? "lines" : "layer") << ", dpr " << c.dpr << ", target " << c.target.top() << "+"
                << c.target.height();
    }
}
