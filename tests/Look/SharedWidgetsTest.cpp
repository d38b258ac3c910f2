/*
 * Tests the shared Look widgets (ring gauge, app icon view, glass row, column head, pending-block
 * label and stat tile) through their static helpers, size hints and pixels rendered into images.
 * grab draws a widget over black, so the black left behind marks where nothing was painted;
 * inkColumns then finds how far the bright pixels reach. Several tests replace global state for
 * their own length: zoom scopes, snapshot mode, the icon lookup and the wall clock.
 */
#include "Base/VellInfo.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/AppIconView.h"
#include "Look/ColumnHead.h"
#include "Look/GlassRow.h"
#include "Look/PendingBlockLabel.h"
#include "Look/RingGauge.h"
#include "Look/StatTile.h"
#include "Look/VellColors.h"
#include "Look/VellRender.h"
#include "Shared/WallClock.h"
#include "support/TestSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The image is filled with black first, and DrawChildren is passed without DrawWindowBackground,
// so black remains wherever the widget itself paints nothing.
QImage grab(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The leftmost and rightmost columns holding a pixel brighter than the
// black the widget was drawn on.
std::pair<int, int> inkColumns(const QImage& image)
{
    // Starting outside the image, an image with no pixel above gray 40 returns (width, -1).
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 40) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

// The key and display name are both set to `name`; with no path given, the path stays empty, as
// for a bare tool.
AppIdentity app(const QString& name, const QString& path = {})
{
    AppIdentity a;
    a.key = name;
    a.name = name;
    a.path = path;
    return a;
}

} // namespace

// The cases show the bands: green from 0.85, orange from 0.6 to just below 0.85 (0.8499 is
// orange), red below. The arc is clamped so it never drops below 0.001 and never passes 1, and NaN
// and infinity both count as red with the least arc.
TEST(RingGauge, ColourThresholdsAndArc)
{
    const QColor green = QColor::fromRgbF(0.28f, 0.85f, 0.48f);
    const QColor red = QColor::fromRgbF(1.0f, 0.33f, 0.33f);
    const QColor orange = VellColors::systemOrange();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value;
        QColor color;
        double arc;
    } cases[] = {
        {1.0, green, 1.0},        {0.85, green, 0.85},
        {0.8499, orange, 0.8499}, {0.6, orange, 0.6},
        {0.5999, red, 0.5999},    {0, red, 0.001},
        {-0.3, red, 0.001},       {1.7, green, 1.0},
        {nan, red, 0.001},        {std::numeric_limits<double>::infinity(), red, 0.001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RingGauge::colorFor(c.value), c.color) << c.value;
        EXPECT_DOUBLE_EQ(RingGauge::arcFraction(c.value), c.arc) << c.value;
    }
}

// The default diameter is 120, and a given size is scaled by the zoom: 140 at zoom 2 gives 280.
TEST(RingGauge, SizeFollowsTheGivenSizeAndZoom)
{
    EXPECT_EQ(RingGauge(0.5, "5", "of 9").sizeHint(), QSize(120, 120));
    EXPECT_EQ(RingGauge(0.5, "5", "of 9", 140).sizeHint(), QSize(140, 140));
    CVZoom::Scope zoom(2);
    EXPECT_EQ(RingGauge(0.5, "5", "of 9", 140).sizeHint(), QSize(280, 280));
}

TEST(RingGauge, ArcStartsAtTwelveAndGrowsClockwise)
{
    // A quarter: the arc covers 12 to 3 o'clock; the left half shows only the
    // dark track.
    RingGauge gauge(0.25, QString(), QString(), 120);
    // At 120 by 120 the sampled points, 25 pixels above centre and 18 in from either side, lie on
    // the ring.
    gauge.resize(gauge.sizeHint());
    const QImage image = grab(gauge);
    const QColor right = image.pixelColor(120 - 18, 60 - 25); // between 1 and 2 o'clock, on the ring
    const QColor left = image.pixelColor(18, 60 - 25);        // between 10 and 11 o'clock
    EXPECT_GT(right.redF(), 0.5);                             // red for a low score
    EXPECT_LT(left.redF(), 0.3);
}

// The letter is the first user-visible character, upper-cased: a decomposed "e" keeps its
// combining accent, an emoji stays whole, a digit is unchanged and an empty name gives an empty
// letter.
TEST(AppIconView, LetterTile)
{
    const struct {
        const char* name;
        const char* letter;
    } cases[] = {
        {"safari", "S"},
        {"Mail", "M"},
        {"", ""},
        {"\u00E9cran", "\u00C9"},
        {"e\u0301cran", "E\u0301"},
        {"\U0001F600 smile", "\U0001F600"},
        {"1Password", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppIconView::letter(QString::fromUtf8(c.name)), QString::fromUtf8(c.letter)) << c.name;

    // A view with no icon still has the fixed 22 by 22 size.
    AppIconView view(app("curl"));
    EXPECT_EQ(view.sizeHint(), QSize(22, 22));
}

TEST(AppIconView, IconUnlessPicturesOrNone)
{
    // lookup is a static, replaceable function, so the test saves it and restores it at the end.
    const AppIconView::Lookup saved = AppIconView::lookup;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // Only identities with a path get an icon; any other falls back to the letter tile.
    AppIconView::lookup = [&](const AppIdentity& a) -> std::optional<QIcon> {
        if (a.path.isEmpty())
            return std::nullopt;
        return QIcon(red);
    };
    AppIconView withIcon(app("Editor", "/Applications/Editor.app"));
    AppIconView without(app("tool"));
    EXPECT_FALSE(withIcon.showsTile());
    EXPECT_TRUE(without.showsTile());
    withIcon.resize(withIcon.sizeHint());
    // The centre pixel of the 22 by 22 view is the icon's red.
    EXPECT_EQ(grab(withIcon).pixelColor(11, 11), QColor(Qt::red));

    // Snapshot mode forces the letter tile even when an icon exists, so pictures do not depend on
    // the apps installed.
    VellRender::setSnapshotMode(true);
    EXPECT_TRUE(withIcon.showsTile());
    EXPECT_NE(grab(withIcon).pixelColor(11, 11), QColor(Qt::red));
    VellRender::setSnapshotMode(false);
    AppIconView::lookup = saved;
}

// Repaints copy what was drawn: the icon is asked for once per app, again
// for another app, and again a minute later, when a removed app's tile shows.
TEST(AppIconView, AskedOncePerAppAndAgainAfterAMinute)
{
    // Replaces the wall clock, starting at 1,000,000, so WallClock::advance below moves time
    // without waiting.
    const TestSupport::Scoped clock = TestSupport::Scoped::clock(1'000'000);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QStringList asked;
    bool installed = true;
    // Records each app asked for; `installed` decides whether an icon comes back.
    const TestSupport::Scoped lookup(AppIconView::lookup, [&](const AppIdentity& a) -> std::optional<QIcon> {
        asked << a.name;
        return installed ? std::optional(QIcon(red)) : std::nullopt;
    });
    AppIconView view(app("Editor", "/Applications/Editor.app"));
    view.resize(view.sizeHint());
    // Three repaints, one lookup: later paints reuse what was drawn.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grab(view).pixelColor(11, 11), QColor(Qt::red));
    EXPECT_EQ(asked, QStringList({"Editor"}));

    // A different app makes the next paint look the icon up again.
    view.setApp(app("Viewer", "/Applications/Viewer.app"));
    grab(view);
    grab(view);
    EXPECT_EQ(asked, QStringList({"Editor", "Viewer"}));

    // The icon is now gone, but the cached picture stays red until a full minute has passed since
    // the last lookup.
    installed = false;
    WallClock::advance(59);
    EXPECT_EQ(grab(view).pixelColor(11, 11), QColor(Qt::red));
    WallClock::advance(1);
    // At 60 seconds the view asks again, gets nothing and shows the tile instead.
    EXPECT_NE(grab(view).pixelColor(11, 11), QColor(Qt::red)); // the tile
    EXPECT_EQ(asked, QStringList({"Editor", "Viewer", "Viewer"}));
}

TEST(GlassRow, TheWholeRowTakesClicksButChildButtonsKeepTheirs)
{
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    auto* label = new QLabel("Safari");
    auto* button = new QPushButton("Allow");
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(button);
    GlassRow row(content);
    row.resize(400, 40);
    row.show();
    // The spies count row and button clicks separately, to show that one click never reaches both.
    QSignalSpy rowClicks(&row, &GlassRow::clicked);
    QSignalSpy buttonClicks(button, &QPushButton::clicked);

    // With no position given, QTest clicks the label's centre; the label does not take the click,
    // so the row gets it.
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(3, 3));       // in the padding
    QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(200, 10)); // between the columns
    EXPECT_EQ(rowClicks.count(), 3);
    // The button takes its own click, so the row's count stays at 3.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(rowClicks.count(), 3);
    EXPECT_EQ(buttonClicks.count(), 1);
    // Only the left button counts as a row click.
    QTest::mouseClick(&row, Qt::RightButton, {}, QPoint(3, 3));
    EXPECT_EQ(rowClicks.count(), 3);
}

TEST(GlassRow, SelectionChangesFillAndBorder)
{
    // The row wraps an empty label, so the pixels sampled are the row's own fill and border.
    GlassRow row(new QLabel);
    row.resize(200, 40);
    const QImage plain = grab(row);
    row.setSelected(true);
    const QImage selected = grab(row);
    // Fill (middle) and border (top edge) both differ.
    EXPECT_NE(plain.pixelColor(100, 20), selected.pixelColor(100, 20));
    EXPECT_NE(plain.pixelColor(100, 0), selected.pixelColor(100, 0));
    // On black, a fill of the accent at 35 % gives each channel about 0.35 times the accent's
    // channel, within 0.02.
    const QColor accent = VellColors().accent();
    const QColor fill = selected.pixelColor(100, 20);
    // Accent at 35 % over black.
    EXPECT_NEAR(fill.redF(), accent.redF() * 0.35, 0.02);
    EXPECT_NEAR(fill.blueF(), accent.blueF() * 0.35, 0.02);
}

// The border is drawn in pieces for speed; every pixel must come out as
// stroking the whole outline over the same background, at sizes where the
// corners meet the straight runs differently, plain and selected, at 100 %
// and at a zoom where the border is wider than a pixel.
TEST(GlassRow, BorderPixelsAsTheWholeOutlineDrawsThem)
{
    // The gradient gives every pixel a different background, so any blending error in the border
    // pieces shows up in the comparison.
    QImage ground(240, 90, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&ground);
        QLinearGradient g(0, 0, 240, 90);
        g.setColorAt(0, QColor(20, 30, 60));
        g.setColorAt(1, QColor(120, 50, 30));
        p.fillRect(ground.rect(), g);
    }
    const VellColors pal;
    for (const double zoom : {1.0, 1.3}) {
        CVZoom::Scope scope(zoom);
        for (const QSize size : {QSize(230, 46), QSize(60, 28), QSize(26, 26), QSize(33, 33), QSize(200, 33)}) {
            for (const bool selected : {false, true}) {
                // A row with no content, so only the fill and border are drawn.
                GlassRow row(nullptr, selected);
                row.resize(size);
                QImage drawn = ground;
                // The empty flags draw neither background nor children, offset to (3, 5) to match
                // the translated reference painter.
                row.render(&drawn, QPoint(3, 5), QRegion(), QWidget::RenderFlags());
                QImage expected = ground;
                QPainter p(&expected);
                p.translate(3, 5);
                p.setRenderHint(QPainter::Antialiasing);
                const QRectF r = row.rect(); // the row's least size may be larger
                // The reference paints the fill and then a stroke inside the outline, with a
                // radius of 12 times the zoom and a width of one zoomed pixel.
                p.fillPath(CVPaint::rounded(r, 12 * zoom),
                           selected ? CVPaint::alpha(pal.accent(), 0.35) : QColor::fromRgbF(1, 1, 1, 0.045f));
                CVPaint::strokeInside(p, r, 12 * zoom, zoom,
                                      selected ? CVPaint::alpha(pal.incoming(), 0.7)
                                               : QColor::fromRgbF(1, 1, 1, 0.07f));
                p.end();
                // Exact image equality: every pixel must match the whole-outline drawing.
                EXPECT_EQ(drawn, expected) << zoom << " " << size.width() << "x" << size.height() << " " << selected;
            }
        }
    }
}

TEST(ColumnHead, FixedOrFlexibleWidthAndAlignment)
{
    // A fixed width sets the hint, minimum and maximum to the same 170.
    ColumnHead fixed("App", 170.0);
    EXPECT_EQ(fixed.sizeHint().width(), 170);
    EXPECT_EQ(fixed.minimumWidth(), 170);
    EXPECT_EQ(fixed.maximumWidth(), 170);
    ColumnHead flexible("Destination");
    EXPECT_EQ(flexible.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    ColumnHead leading("In", 120.0);
    ColumnHead trailing("In", 120.0, Qt::AlignRight);
    for (ColumnHead* h : {&leading, &trailing})
        h->resize(h->sizeHint());
    // With a 120 wide head, leading text ink starts within 3 pixels of the left edge, and trailing
    // ink starts past 60 and ends past 115.
    const auto [l1, r1] = inkColumns(grab(leading));
    const auto [l2, r2] = inkColumns(grab(trailing));
    EXPECT_LT(l1, 3);
    EXPECT_LT(r1, 60);
    EXPECT_GT(l2, 60);
    EXPECT_GT(r2, 115);
}

TEST(PendingBlockLabel, TextsAndWrapping)
{
    // The normal text is the shared VellInfo string; the compact one is worded here.
    EXPECT_EQ(PendingBlockLabel::textFor(false), VellInfo::blockingPending);
    EXPECT_EQ(PendingBlockLabel::textFor(true),
              QStringLiteral("Not enforced yet \u2014 needs the Portmoor system extension (coming in an update)"));
    for (bool compact : {false, true}) {
        // In both forms the text is plain, matches textFor and wraps.
        PendingBlockLabel label(compact);
        EXPECT_EQ(label.label()->textFormat(), Qt::PlainText);
        EXPECT_EQ(label.label()->text(), PendingBlockLabel::textFor(compact));
        EXPECT_TRUE(label.label()->wordWrap());
        ASSERT_TRUE(label.hasHeightForWidth());
        // Narrow, it takes more lines instead of cutting the text.
        EXPECT_GT(label.heightForWidth(140), 2 * label.heightForWidth(1000)) << compact;
    }
    // The compact form uses a smaller font.
    EXPECT_LT(PendingBlockLabel(true).label()->font().pointSizeF(),
              PendingBlockLabel(false).label()->font().pointSizeF());
}

TEST(StatTile, NoteOnlyWhenGivenAndValueUpdates)
{
    // Built without a note; `noted` gets a colour and a note.
    StatTile plain("Connections right now", "12", "point.3.connected.trianglepath.dotted");
    StatTile noted("Apps using the network now", "4", "square.grid.2x2.fill", QColor(Qt::red), "31 seen in total");
    plain.show();
    noted.show();
    EXPECT_EQ(plain.note(), "");
    // The note adds a line, so the noted tile's hint is taller.
    EXPECT_GT(noted.sizeHint().height(), plain.sizeHint().height());
    plain.setValue("1,234");
    EXPECT_EQ(plain.value(), "1,234");
    plain.setNote("now with a note");
    // Adding a note later brings the plain tile to the same height as the tile that had one from
    // the start.
    EXPECT_EQ(plain.sizeHint().height(), noted.sizeHint().height());
}
