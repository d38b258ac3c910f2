#include "Kit/Paint.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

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
