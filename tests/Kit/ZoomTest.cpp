/*
 * Tests for CVZoom, its menu commands and CVZoomHost. Zoom values are kept within 0.85 to 2.0,
 * rounded to hundredths, stored under CVZoom::key and read back leniently. Scope and markScaled
 * set the scale that cvPx and cvFont use while content is built. The host builds content at the
 * stored zoom and sizes it against a minimum. On a zoom change it rebuilds once per flush, scrolls
 * home and moves the focus into the matching part of the new content.
 */
#include "Kit/Zoom.h"
#include "Kit/Fonts.h"
#include "Kit/Refresh.h"
#include "Kit/ZoomHost.h"
#include "Platform/Settings.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

TEST(Zoom, ClampRoundsToHundredthsWithinLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        double out;
    } cases[] = {
        {0.5, 0.85}, {3, 2.0},   {1.234, 1.23}, {1.236, 1.24}, {0.849, 0.85}, {2.004, 2.0},
        {-1, 0.85},  {1.0, 1.0}, {1.15, 1.15},  {nan, 1.0},    {inf, 1.0},    {-inf, 1.0},
    };
    // Rounding goes to the nearest hundredth, so 1.236 gives 1.24 and 2.004 gives 2.0. Values
    // outside 0.85 to 2.0 stop at the limit, while NaN and both infinities give 1.0.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CVZoom::clamp(c.in), c.out) << c.in;
}

TEST(Zoom, StoredValueReadsLikeTheDefaultsSystem)
{
    const struct {
        QVariant stored;
        double value;
    } cases[] = {
        {QVariant(), 1.0},
        {0.0, 1.0},
        {0, 1.0},
        {1.5, 1.5},
        {7, 2.0},
        {0.1, 0.85},
        {QString("1.3"), 1.3},
        {QString("big"), 1.0},
        {true, 1.0},
        {1.2345, 1.23},
        {QVariantList{1.5}, 1.0},
    };
    // A missing key, zero, a non-numeric text, a bool and a list all read as 1.0; the text "1.3"
    // is parsed, and numbers are clamped as above.
    for (const auto& c : cases) {
        if (c.stored.isValid())
            Settings::shared().setValue(CVZoom::key, c.stored);
        else
            Settings::shared().remove(CVZoom::key);
        EXPECT_DOUBLE_EQ(CVZoom::value(), c.value) << c.stored.toString().toStdString();
    }
    // Writing goes through the clamp too: 0.5 is stored as 0.85.
    CVZoom::setValue(0.5);
    EXPECT_DOUBLE_EQ(Settings::shared().value(CVZoom::key).toDouble(), 0.85);
}

TEST(Zoom, MenuCommandsStepAndStop)
{
    CVZoom::actualSize();
    QList<double> seen;
    for (int i = 0; i < 8; ++i) {
        CVZoom::zoomIn();
        seen << Settings::shared().value(CVZoom::key).toDouble();
    }
    // Each step adds 0.15 from 1.0; after 1.9 the next step would be 2.05, clamped to 2.0, where
    // it stays.
    EXPECT_EQ(seen, QList<double>({1.15, 1.3, 1.45, 1.6, 1.75, 1.9, 2.0, 2.0}));
    CVZoom::actualSize();
    CVZoom::zoomOut();
    CVZoom::zoomOut();
    // The first step down reaches 0.85 and the second stays there.
    EXPECT_DOUBLE_EQ(CVZoom::value(), 0.85);
    CVZoom::setLevel(150);
    EXPECT_DOUBLE_EQ(Settings::shared().value(CVZoom::key).toDouble(), 1.5);
    CVZoom::actualSize();
    // actualSize stores the double 1.0 itself, not a text or an integer.
    EXPECT_EQ(Settings::shared().value(CVZoom::key), QVariant(1.0));

    QStringList titles;
    for (int level : CVZoom::levels)
        titles << CVZoom::levelTitle(level);
    EXPECT_EQ(titles, QStringList({"85%", "100%", "115%", "130%", "150%", "175%", "200%"}));
}

TEST(Zoom, ViewMenuItems)
{
    QMenu view;
    CVZoomCommands::addTo(&view);
    const QList<QAction*> items = view.actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "Zoom In");
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
    EXPECT_EQ(items[1]->text(), "Zoom Out");
    EXPECT_EQ(items[2]->text(), "Actual Size (100%)");
    EXPECT_EQ(items[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
    ASSERT_TRUE(items[3]->menu());
    EXPECT_EQ(items[3]->text(), "Zoom Level");
    EXPECT_TRUE(items[4]->isSeparator());

    const QList<QAction*> levels = items[3]->menu()->actions();
    ASSERT_EQ(levels.size(), 7);
    EXPECT_EQ(levels[4]->text(), "150%");
    levels[4]->trigger();
    EXPECT_DOUBLE_EQ(CVZoom::value(), 1.5);
    items[0]->trigger();
    // Zoom In adds the step to the current value, so 1.5 becomes 1.65 rather than the next listed
    // level.
    EXPECT_DOUBLE_EQ(CVZoom::value(), 1.65);
    items[2]->trigger();
    EXPECT_DOUBLE_EQ(CVZoom::value(), 1.0);
}

TEST(Zoom, HostGeometry)
{
    const QSizeF mainMin(1240, 800);
    const struct {
        QSizeF available;
        QSizeF minSize;
        double zoom;
        QSizeF logical;
        bool scrollsX;
        bool scrollsY;
    } cases[] = {
        {{1400, 900}, mainMin, 1.0, {1400, 900}, false, false},
        {{1400, 900}, mainMin, 1.25, {1240, 800}, true, true},
        {{1000, 700}, mainMin, 1.0, {1240, 800}, true, true},
        {{1400, 700}, mainMin, 1.0, {1400, 800}, false, true},
        {{1800, 1000}, mainMin, 0.85, {1800 / 0.85, 1000 / 0.85}, false, false},
        // One point of overflow is tolerated, more is not.
        {{1239, 800}, mainMin, 1.0, {1240, 800}, false, false},
        {{1238.5, 800}, mainMin, 1.0, {1240, 800}, true, false},
    };
    // Logical size is the available size divided by the zoom, but no smaller than minSize; scaled
    // is logical times zoom. For example, 1400/1.25 = 1120 is under 1240, so both axes scroll. At
    // zoom 1, a width of 1239 does not scroll but 1238.5 does.
    for (const auto& c : cases) {
        const CVZoom::Layout l = CVZoom::Layout::make(c.available, c.minSize, c.zoom);
        EXPECT_NEAR(l.logical.width(), c.logical.width(), 1e-9);
        EXPECT_NEAR(l.logical.height(), c.logical.height(), 1e-9);
        EXPECT_NEAR(l.scaled.width(), c.logical.width() * c.zoom, 1e-9);
        EXPECT_EQ(l.scrollsX, c.scrollsX) << c.available.width() << " at " << c.zoom;
        EXPECT_EQ(l.scrollsY, c.scrollsY) << c.available.height() << " at " << c.zoom;
    }
}

TEST(Zoom, BuildingScaleReachesSizesAndFonts)
{
    EXPECT_DOUBLE_EQ(CVZoom::scale(), 1.0);
    const double base = cvFont(12.5).pointSizeF();
    {
        // Scopes nest: inside the inner one 20 × 0.85 = 17, and leaving it brings back the outer
        // 2.0.
        CVZoom::Scope outer(2.0);
        EXPECT_EQ(cvPx(16), 32);
        EXPECT_NEAR(cvFont(12.5).pointSizeF(), 2 * base, 1e-9);
        {
            CVZoom::Scope inner(0.85);
            EXPECT_EQ(cvPx(20), 17);
        }
        EXPECT_DOUBLE_EQ(CVZoom::scale(), 2.0);
    }
    EXPECT_DOUBLE_EQ(CVZoom::scale(), 1.0);

    QWidget top;
    auto* scaled = new QWidget(&top);
    auto* leaf = new QWidget(scaled);
    CVZoom::markScaled(scaled, 1.3);
    // A child takes the scale marked on its parent, and a widget with no mark above it gets 1.0.
    EXPECT_DOUBLE_EQ(CVZoom::scaleOf(leaf), 1.3);
    EXPECT_DOUBLE_EQ(CVZoom::scaleOf(&top), 1.0);
}

TEST(Zoom, HostRebuildsAtTheStoredZoomAndScrollsHome)
{
    CVZoom::setValue(1.25);
    QList<double> builtAt;
    CVZoomHost host(
        [&] {
            builtAt << CVZoom::scale();
            return new QWidget;
        },
        QSizeF(1240, 800));
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(1400, 900);
    host.show();
    ASSERT_EQ(builtAt, QList<double>({1.25}));
    EXPECT_EQ(host.widget()->objectName(), CVZoom::originID);
    // 1240×800 at 1.25 is 1550×1000, wider than the 1400×900 host, so the horizontal bar is forced
    // on.
    EXPECT_EQ(host.widget()->size(), QSize(1550, 1000));
    EXPECT_EQ(host.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    host.horizontalScrollBar()->setValue(200);
    host.verticalScrollBar()->setValue(100);

    // Storing the same zoom again changes nothing; another one rebuilds once,
    // on the next turn, however often it was written.
    CVZoom::setValue(1.25);
    RefreshScheduler::flushAll();
    EXPECT_EQ(builtAt.size(), 1);
    CVZoom::setValue(1.0);
    CVZoom::setValue(1.0);
    EXPECT_EQ(builtAt.size(), 1);
    RefreshScheduler::flushAll();
    EXPECT_EQ(builtAt, QList<double>({1.25, 1.0}));
    // At 1.0 the 1400×900 host exceeds the minimum, so the content fills it, the bar goes off and
    // both scroll positions return to 0.
    EXPECT_EQ(host.widget()->size(), QSize(1400, 900));
    EXPECT_EQ(host.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(host.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(host.verticalScrollBar()->value(), 0);
    EXPECT_DOUBLE_EQ(CVZoom::scaleOf(host.content()), 1.0);
}

namespace {

// Content that builds each part the first time it is shown and keeps it, the
// way a window keeps its screens; the part in view is its focus scope.
class KeptParts : public QWidget, public CVKeepsViewState {
public:
    explicit KeptParts(const QList<int>& opened)
    {
        for (int key : opened)
            open(key);
    }

    // Builds a part with a label and a line edit the first time its key is opened, then shows only
    // that part and records it as shown.
    void open(int key)
    {
        if (!parts_.count(key)) {
            auto* part = new QWidget(this);
            new QLabel(QString::number(key), part);
            new QLineEdit(part);
            parts_[key] = part;
        }
        for (auto& [k, part] : parts_)
            part->setVisible(k == key);
        shown_ = key;
    }

    QLineEdit* field(int key) const { return parts_.count(key) ? parts_.at(key)->findChild<QLineEdit*>() : nullptr; }

    QVariant viewState() const override { return {}; }
    void restoreViewState(const QVariant&, double) override {}
    // Reports the shown part with its key; at() requires that part to exist, so a key must have
    // been opened.
    FocusScope focusScope() const override { return {parts_.at(shown_), shown_}; }

private:
    std::map<int, QWidget*> parts_;
    int shown_ = 0;
};

} // namespace

// The focused field is found again in the part in view, whatever place that
// part had among the kept ones, and only if the new content shows that part.
TEST(Zoom, HostFindsTheFocusAgainInThePartInView)
{
    const auto zoom = TestSupport::Scoped::pref(CVZoom::key, 1.0);
    struct Case {
        QList<int> opened; // in turn; the last one's field has the focus
        int shownAfter;    // the one part the new content builds
        bool focused;
    };
    const QList<Case> cases{
        {{1, 2}, 2, true},  // second among the kept parts, alone in the new content
        {{1, 2}, 3, false}, // another part in view: its field in the same place is not the one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownAfter);
        CVZoom::setValue(1.0);
        QList<int> build = c.opened;
        // build is captured by reference, so the rebuild after the zoom change uses the list
        // assigned below.
        CVZoomHost host([&build] { return new KeptParts(build); }, QSizeF(400, 300));
        host.resize(400, 300);
        host.show();
        QApplication::setActiveWindow(&host);
        // The focus only lands once the window is active, so the test waits for activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        const QPointer<KeptParts> before = static_cast<KeptParts*>(host.content());
        before->field(c.opened.last())->setFocus();

        build = {c.shownAfter};
        CVZoom::setValue(1.3);
        RefreshScheduler::flushAll();
        ASSERT_FALSE(before) << "the content is built anew";
        auto* after = static_cast<KeptParts*>(host.content());
        // For key 2, the new content's only part has the same key and its field takes the focus.
        // For key 3 the key differs, so no field gets it even though the line edit sits in the
        // same place.
        EXPECT_EQ(after->field(c.shownAfter)->hasFocus(), c.focused);
    }
}
