/*
 * Checks the tray icon: how its state follows from whether monitoring is on and how many alerts
 * wait, what its drawn image holds at chosen points, the description stored in the image, and that
 * each state is drawn once and cached. The last test writes a sheet of all states for people to
 * look at. Points are converted to pixels through the image's device pixel ratio, so the checks
 * hold at any screen density.
 */
#include "Look/VellMenuIcon.h"
#include "Look/VellRender.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

using State = VellMenuIcon::State;

namespace {

// The colour at a point given in the image's points.
QColor at(const QImage& image, double x, double y)
{
    // For example, at a ratio of 2 the point (4, 9) reads the pixel (8, 18); the int cast
    // truncates.
    const double r = image.devicePixelRatio();
    return image.pixelColor(int(x * r), int(y * r));
}

bool near(const QColor& a, const QColor& b)
{
    // Each colour channel may differ by up to 2 to allow for antialiasing and rounding, but alpha
    // must match exactly.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2 && a.alpha() == b.alpha();
}

} // namespace

TEST(VellMenuIcon, StateFromTheMonitor)
{
    // While not monitoring the icon shows paused, whatever the alert count. While monitoring, any
    // count above zero shows alerts.
    EXPECT_EQ(VellMenuIcon::state(false, 3), State::paused);
    EXPECT_EQ(VellMenuIcon::state(false, 0), State::paused);
    EXPECT_EQ(VellMenuIcon::state(true, 0), State::watching);
    EXPECT_EQ(VellMenuIcon::state(true, 1), State::alerts);
    EXPECT_EQ(VellMenuIcon::state(true, 40), State::alerts);
}

TEST(VellMenuIcon, ShieldWithARingedDotAtTheBottomRight)
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    for (const State state : {State::watching, State::alerts, State::paused}) {
        const QImage image = VellMenuIcon::image(state);
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(18, 18));
        // d = 0.42 × 18 = 7.56 points, so the dot's middle sits at 18 − 3.78 = 14.22 on both axes.
        // The ring point at x = 18 − 7.56 − 0.5 = 9.94 must be in the window colour.
        const double d = 0.42 * 18;
        // The dot's middle in its colour, the ring just left of it, nothing at the top-right corner.
        EXPECT_TRUE(near(at(image, 18 - d / 2, 18 - d / 2), VellMenuIcon::dotColor(state)));
        EXPECT_TRUE(near(at(image, 18 - d - 0.5, 18 - d / 2), window));
        EXPECT_EQ(at(image, 17.5, 0.5).alpha(), 0);
        // The shield fills the left half's middle.
        EXPECT_GT(at(image, 4, 9).alpha(), 200);
        // The description is stored in the image's text under the "Description" key.
        EXPECT_EQ(image.text("Description"), VellMenuIcon::description(state));
    }
    EXPECT_EQ(VellMenuIcon::dotColor(State::watching), QColor::fromRgbF(0.28f, 0.85f, 0.48f));
    EXPECT_EQ(VellMenuIcon::description(State::alerts), QString::fromUtf8("CRVN Portmoor \u2014 alerts waiting"));
    EXPECT_EQ(VellMenuIcon::description(State::watching), QString::fromUtf8("CRVN Portmoor \u2014 watching"));
    EXPECT_EQ(VellMenuIcon::description(State::paused), QString::fromUtf8("CRVN Portmoor \u2014 paused"));
}

TEST(VellMenuIcon, EachStateIsDrawnOnce)
{
    const QImage& watching = VellMenuIcon::cached(State::watching);
    // cached() returns a reference to the same stored image every time, not a copy drawn again.
    EXPECT_EQ(&watching, &VellMenuIcon::cached(State::watching));
    EXPECT_EQ(watching.cacheKey(), VellMenuIcon::cached(State::watching).cacheKey());
    EXPECT_NE(watching.cacheKey(), VellMenuIcon::cached(State::alerts).cacheKey());
    // The cached image equals a fresh drawing at 18 points.
    EXPECT_EQ(watching, VellMenuIcon::image(State::watching, 18));
}

// For people to look at: the three states at tray size and enlarged, on a
// dark and a light panel.
TEST(VellMenuIcon, Pictures)
{
    const State states[] = {State::watching, State::alerts, State::paused};
    // 3 × 180 + 4 × 20 = 620 by 2 × 180 + 3 × 20 = 420: three 180-square cells per row, with 20 of
    // margin around and between them.
    QImage sheet(3 * 180 + 4 * 20, 2 * 180 + 3 * 20, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    // The top half is painted dark and the bottom half stays white, so the upper row shows the
    // icons on a dark panel and the lower row on a light one.
    p.fillRect(0, 0, sheet.width(), sheet.height() / 2, QColor(40, 40, 44));
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 3; ++i)
            p.drawImage(QRectF(20 + i * 200, 20 + row * 200, 180, 180), VellMenuIcon::cached(states[i]));
    p.end();
    // savePNG returns an error text on failure and nothing on success.
    const auto error = VellRender::savePNG(sheet, QStringLiteral(PM_BINARY_DIR "/pictures/menubar/icon-states.png"));
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
}
