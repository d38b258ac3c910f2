/*
 * Drives the chrome controls with synthetic mouse clicks and checks that they read their state
 * through a getter and report changes through a setter, keeping no state of their own. It also
 * checks that ScrollIf drops its scroll area in VellRender snapshot mode, that the window
 * background shows through a zoom host and scrolling content, and that savePNG returns a value
 * only when a write fails.
 */
#include "Kit/ThemeRoot.h"
#include "Kit/ZoomHost.h"
#include "Look/ChromeSegments.h"
#include "Look/ChromeToggle.h"
#include "Look/ScrollIf.h"
#include "Look/VellRender.h"

#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// QPointF::toPoint rounds to the nearest integer pixel before the click is sent.
void tap(QWidget* w, QPointF at)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at.toPoint());
}

} // namespace

TEST(ChromeSegments, SelectionBelongsToTheOwner)
{
    // The owner's value: the picker reads it through the getter instead of keeping its own copy.
    int stored = 30;
    QList<int> writes;
    // The list holds two segments with the value 90, so one stored value can select two segments
    // at once.
    ChromeSegments* picker = ChromeSegments::make<int>(
        {{30, "30 days"}, {90, "90 days"}, {90, "Also 90"}, {0, "Forever"}}, [&] { return stored; },
        [&](const int& v) {
            writes << v;
            stored = v;
        });
    // make returns a bare pointer; the unique_ptr deletes the picker when the test ends.
    std::unique_ptr<ChromeSegments> owner(picker);
    // Sized to its hint so every segmentRect centre lies inside the widget and the clicks land.
    picker->resize(picker->sizeHint());

    // Re-reads isSelected on each call, so the result follows whatever `stored` holds at that
    // moment.
    const auto selected = [&] {
        QList<int> on;
        for (int i = 0; i < picker->count(); ++i) {
            if (picker->isSelected(i))
                on << i;
        }
        return on;
    };
    EXPECT_EQ(selected(), QList<int>({0}));
    // Tapping the selected segment writes its value again.
    tap(picker, picker->segmentRect(0).center());
    // After both taps the setter has run twice, writing 30 and then 90, and `stored` ends at 90.
    tap(picker, picker->segmentRect(1).center());
    EXPECT_EQ(writes, QList<int>({30, 90}));
    // Equal values are selected together.
    EXPECT_EQ(selected(), QList<int>({1, 2}));
    // Changing the owner's value directly, with no click, deselects every segment, because 45
    // matches no value.
    stored = 45;
    EXPECT_TRUE(selected().isEmpty());

    // With no segments and empty functions the picker still gives a fixed 6 by 6 hint.
    ChromeSegments empty({}, {}, {});
    EXPECT_EQ(empty.sizeHint(), QSize(6, 6));
}

TEST(ChromeToggle, AsksAndShowsTheStoredState)
{
    bool stored = false;
    // When set, the setter records the request but leaves `stored` unchanged, as an owner that
    // declines would.
    bool refuse = false;
    QList<bool> asked;
    ChromeToggle toggle(
        "Start at login", [&] { return stored; },
        [&](bool on) {
            asked << on;
            if (!refuse)
                stored = on;
        });
    // The height comes from heightForWidth so the title is laid out at width 300 before switchRect
    // is read.
    toggle.resize(300, toggle.heightForWidth(300));
    tap(&toggle, toggle.switchRect().center());
    EXPECT_TRUE(toggle.isOn());
    refuse = true;
    // This tap asks for false; the refusal keeps `stored` true, so isOn below still reports true.
    tap(&toggle, toggle.switchRect().center());
    EXPECT_EQ(asked, QList<bool>({true, false}));
    EXPECT_TRUE(toggle.isOn());
    // Not checkable, so Qt's own check state cannot drift from the owner's value.
    EXPECT_FALSE(toggle.isCheckable());
    // The empty space to the right of the title is not part of the switch.
    tap(&toggle, QPointF(295, toggle.height() / 2.0));
    EXPECT_EQ(asked.size(), 2);
}

TEST(ChromeToggle, LongTitleWraps)
{
    ChromeToggle toggle(
        QString("Keep watching from the menu bar after the window closes ").repeated(3), [] { return true; },
        [](bool) {});
    // A long title at width 200 wraps onto more lines than at 2000, so it is more than twice as
    // tall.
    EXPECT_GT(toggle.heightForWidth(200), 2 * toggle.heightForWidth(2000));
    toggle.resize(200, toggle.heightForWidth(200));
    // Wrapping changes only the title: the switch stays 40 by 22.
    EXPECT_EQ(toggle.switchRect().size(), QSizeF(40, 22));
}

TEST(ScrollIf, FlatWhilePicturesAreDrawn)
{
    const auto tallList = [] {
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        for (int i = 0; i < 60; ++i)
            column->addWidget(new QLabel(QString("row %1").arg(i)));
        return list;
    };
    // Built with snapshot mode off, so it wraps its content in a real scroll area.
    ScrollIf normal(tallList());
    ASSERT_TRUE(normal.scrollArea());
    // Snapshot mode is read when the ScrollIf is built, so it is switched off again right after,
    // and `flat` stays flat.
    VellRender::setSnapshotMode(true);
    ScrollIf flat(tallList());
    VellRender::setSnapshotMode(false);
    EXPECT_FALSE(flat.scrollArea());

    // A picture of the scroll area shows a window onto the list; the flat
    // one shows every row.
    const int rows = 60 * QFontMetrics(QLabel().font()).height();
    // Taller than 60 label lines, so every row was drawn.
    EXPECT_GT(VellRender::picture(&flat, 300).height(), rows);
    // The scroll area shows only its viewport, under half the rows.
    EXPECT_LT(VellRender::picture(&normal, 300).height(), rows / 2);
}

// The window background (sheen and glow) shows through the zoom host and a
// scrolling screen: neither covers it with a flat fill of the window colour.
TEST(ScrollIf, WindowBackgroundShowsThroughZoomAndScrolling)
{
    // The theme root builds its content from the factory: a zoom host with a 300 by 300 base size
    // around an empty ScrollIf.
    CRVNThemeRoot root([] { return new CVZoomHost([] { return new ScrollIf(new QWidget); }, QSizeF(300, 300)); });
    root.resize(400, 700);
    const QImage shot = root.grab().toImage();
    // The top and bottom pixels of one column differ, and so do the left and right pixels of one
    // row, so no flat fill covers the background.
    EXPECT_NE(shot.pixelColor(200, 20), shot.pixelColor(200, 680));
    EXPECT_NE(shot.pixelColor(10, 10), shot.pixelColor(390, 10));
}

TEST(VellRender, ReportsAFailedWrite)
{
    QTemporaryDir dir;
    // A plain file named "file" stands where the first save would need a folder.
    QFile plain(dir.filePath("file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // The returned value is set on failure; here the folder "file/below" cannot be made under a
    // plain file.
    EXPECT_TRUE(VellRender::savePNG(image, dir.filePath("file/below/picture.png")));
    // The missing folder "ok" is created, the write succeeds, and the image reads back at 4 by 4.
    EXPECT_FALSE(VellRender::savePNG(image, dir.filePath("ok/picture.png")));
    EXPECT_EQ(QImage(dir.filePath("ok/picture.png")).size(), QSize(4, 4));
}
