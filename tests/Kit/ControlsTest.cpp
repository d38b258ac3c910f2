/*
 * Tests the kit's controls and host: how fonts resolve to the embedded families and how pixel
 * sizes map to points, CVChromeButton sizing, hit area and pressed dimming, CVSearchField's clear
 * button and width, CVPanel margins under zoom, drawing with whatever CRVNKitHost::theme returns
 * at paint time, the credit link, application naming from bundle keys and CRVNKit::install, and
 * CVElidedText wrapping. Several tests replace process-wide hooks such as Opener::open,
 * CRVNKitHost::theme and bundleValue, and they set them back. CVZoom::Scope sets a zoom that
 * controls created within the scope take on.
 */
#include "Kit/Controls.h"
#include "Base/Opener.h"
#include "Kit/ChromeButton.h"
#include "Kit/ElidedText.h"
#include "Kit/Fonts.h"
#include "Kit/Help.h"
#include "Kit/Kit.h"
#include "Kit/KitHost.h"
#include "Kit/Panel.h"
#include "Kit/SearchField.h"
#include "Kit/Zoom.h"
#include "support/TestSupport.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Renders w and its children into a transparent premultiplied image, so pixel alpha shows exactly
// what the widget painted, without putting it on screen.
QImage grab(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// Each row pairs a font request with the family and weight it must resolve to; DemiBold and
// ExtraBold both land on QFont::Bold, and the default and Medium requests land on the medium face.
TEST(Fonts, EmbeddedFamiliesAtDesignSizes)
{
    const struct {
        QFont font;
        const char* family;
        int weight;
        double pixels;
    } cases[] = {
        {cvFont(12.5), "Quicksand Medium", QFont::Medium, 12.5},
        {cvFont(11, QFont::Medium), "Quicksand Medium", QFont::Medium, 11},
        {cvFont(11.5, QFont::DemiBold), "Quicksand", QFont::Bold, 11.5},
        {cvFont(10, QFont::ExtraBold), "Quicksand", QFont::Bold, 10},
        {cvMono(10.5), "JetBrains Mono", QFont::Normal, 10.5},
    };
    for (const auto& c : cases) {
        const QFontInfo info(c.font);
        EXPECT_EQ(info.family(), c.family);
        EXPECT_EQ(info.weight(), c.weight) << c.family << " " << c.pixels;
        // The first argument of cvFont is a pixel size; the font holds it as points, and
        // pointSizeForPixels must produce that same point value.
        EXPECT_NEAR(CVFonts::pointSizeForPixels(c.pixels), c.font.pointSizeF(), 1e-9);
    }
    // Signs the families lack come from the fallback family, not as boxes.
    EXPECT_TRUE(QFontMetricsF(cvFont(12)).inFontUcs4(0x2193) ||
                QFontMetricsF(QFont(CVFonts::fallback)).inFontUcs4(0x2193));
    // The third argument sets letter spacing; the 1/64 tolerance covers rounding in how the font
    // stores it.
    EXPECT_NEAR(cvFont(10, QFont::ExtraBold, 1.1).letterSpacing(), 1.1, 1.0 / 64);
}

TEST(ChromeButton, CompactAndProminentSizes)
{
    CVChromeButton plain("Export");
    // The two extra flags give the compact form, whose label is 11 pixels instead of 12.5.
    CVChromeButton small("Export", true, true);
    EXPECT_EQ(plain.labelSize(), 12.5);
    EXPECT_EQ(small.labelSize(), 11);
    const double plainText = QFontMetricsF(cvFont(12.5, QFont::Bold)).height();
    const double smallText = QFontMetricsF(cvFont(11, QFont::Bold)).height();
    // The height hint is the bold text height plus vertical padding, 16 for the plain button and
    // 10 for the compact one; only the difference is checked, with about a pixel of rounding
    // slack.
    EXPECT_NEAR(plain.sizeHint().height() - small.sizeHint().height(), (plainText + 16) - (smallText + 10), 1.01);
    // Width follows the same rule, with horizontal padding of 32 and 24 around the bold label
    // "Export".
    EXPECT_NEAR(plain.sizeHint().width() - small.sizeHint().width(),
                QFontMetricsF(cvFont(12.5, QFont::Bold)).horizontalAdvance("Export") + 32 -
                    QFontMetricsF(cvFont(11, QFont::Bold)).horizontalAdvance("Export") - 24,
                1.01);

    // Under a 2x zoom a newly made button's hint doubles; plain, made before the scope, serves as
    // the 1x reference.
    CVZoom::Scope zoom(2.0);
    CVChromeButton big("Export");
    EXPECT_NEAR(big.sizeHint().height(), 2 * plain.sizeHint().height(), 2.01);
}

TEST(ChromeButton, ClicksOnTheCapsuleOnlyAndDimsWhilePressed)
{
    CVChromeButton button("Allow", true);
    button.resize(button.sizeHint());
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    const QRectF capsule = button.capsuleRect();
    // A click at the capsule centre counts; one at the bottom-left corner, inside the widget but
    // outside the rounded capsule, must not.
    QTest::mouseClick(&button, Qt::LeftButton, {}, capsule.center().toPoint());
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, button.height() - 1));
    EXPECT_EQ(clicks.size(), 1);

    // Inside the capsule, clear of the label.
    const QPoint middle(int(capsule.left() + capsule.height() / 2), int(capsule.center().y()));
    const int released = qAlpha(grab(button).pixel(middle));
    button.setDown(true);
    ASSERT_TRUE(button.isDown());
    const int pressed = qAlpha(grab(button).pixel(middle));
    // Pressed, the capsule is drawn at three quarters of its released opacity; two units of slack
    // cover rounding.
    EXPECT_NEAR(pressed, released * 0.75, 2);
}

TEST(SearchField, ClearButtonFollowsTheText)
{
    CVSearchField field("Search");
    QSignalSpy changes(&field, &CVSearchField::textChanged);
    EXPECT_TRUE(field.clearButton()->isHidden());
    EXPECT_EQ(field.editor()->placeholderText(), "Search");
    EXPECT_EQ(field.clearButton()->toolTip(), "Clear search");

    // Four typed characters give four textChanged signals, and the clear button appears once there
    // is text.
    QTest::keyClicks(field.editor(), "fire");
    EXPECT_FALSE(field.clearButton()->isHidden());
    EXPECT_EQ(changes.size(), 4);

    // A refresh that hands the same text back leaves the typing alone.
    field.editor()->setCursorPosition(2);
    // Setting the text the field already holds must neither emit nor move the cursor, so a refresh
    // cannot disturb typing.
    field.setText("fire");
    EXPECT_EQ(field.editor()->cursorPosition(), 2);
    EXPECT_EQ(changes.size(), 4);

    // Clearing emits once more with the empty string and hides the button again.
    field.clearButton()->click();
    EXPECT_EQ(field.text(), "");
    ASSERT_EQ(changes.size(), 5);
    EXPECT_EQ(changes.last().first().toString(), "");
    EXPECT_TRUE(field.clearButton()->isHidden());
}

TEST(SearchField, RoomForTheWholePromptAndTheWidthTheLayoutGives)
{
    // Run at zoom 1 and 2 so the checks hold for scaled sizes; cvPx turns design pixels into
    // pixels at the current zoom.
    for (const double zoom : {1.0, 2.0}) {
        CVZoom::Scope scope(zoom);
        const QString prompt = QStringLiteral("Search apps, hosts, addresses and ports");
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* field = new CVSearchField(prompt);
        field->setMaximumWidth(cvPx(420));
        layout->addWidget(field, 1);
        layout->addStretch(1);
        row.resize(cvPx(1000), cvPx(60));
        row.show();
        // Flushing layout requests makes the layout place the field before its width is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // At its hint the prompt is not cut; with a stretch factor the field
        // grows to its maximum before the trailing stretch takes the rest.
        EXPECT_GE(field->editor()->contentsRect().width() + 1,
                  QFontMetrics(field->editor()->font()).horizontalAdvance(prompt));
        EXPECT_EQ(field->width(), cvPx(420)) << zoom;
        // The hint leaves room for the whole prompt plus 12 design pixels on each side.
        EXPECT_GE(field->sizeHint().width(),
                  QFontMetrics(field->editor()->font()).horizontalAdvance(prompt) + cvPx(12) * 2);
    }
}

TEST(Panel, PaddingAndRadiusAtZoom)
{
    CVZoom::Scope zoom(2.0);
    // With these arguments the content fills the whole panel; the default panel below has margins
    // of 24 at this zoom.
    CVPanel panel(16, 0);
    auto* inside = new QWidget;
    panel.content()->addWidget(inside);
    panel.resize(200, 100);
    panel.content()->activate();
    EXPECT_EQ(inside->geometry(), panel.rect());

    CVPanel padded;
    EXPECT_EQ(padded.content()->contentsMargins(), QMargins(24, 24, 24, 24));
}

TEST(Controls, DrawInTheThemeOfTheMomentTheyDraw)
{
    // The theme hook is read when the panel paints, so swapping it between two grabs of the same
    // panel must change the pixels without any update call.
    const auto saved = CRVNKitHost::theme;
    CVPanel panel;
    panel.resize(120, 81);
    const QImage before = grab(panel);
    const CVKitTheme red = CRVNThemes::named("candy-red-titanium").kitTheme();
    CRVNKitHost::theme = [red] { return red; };
    const QImage after = grab(panel);
    CRVNKitHost::theme = saved;
    // Halfway down, the panel fill is halfway between its top and bottom colours.
    const QColor mid = after.pixelColor(60, 40);
    EXPECT_NE(before.pixelColor(60, 40), mid);
    EXPECT_NEAR(mid.red(), (red.panelTop.red() + red.panelBottom.red()) / 2, 3);
    EXPECT_NEAR(mid.green(), (red.panelTop.green() + red.panelBottom.green()) / 2, 3);
    EXPECT_NEAR(mid.blue(), (red.panelTop.blue() + red.panelBottom.blue()) / 2, 3);
}

TEST(Controls, CreditLinkOpensTheMakersAddress)
{
    QList<QUrl> opened;
    // Opener::open is replaced by a recorder so the click opens nothing.
    const TestSupport::Scoped open(Opener::open, [&](const QUrl& url) {
        opened << url;
        return true;
    });
    CVLicCredit credit;
    credit.resize(credit.sizeHint());
    EXPECT_EQ(CVLicCredit::title(), QString::fromUtf8("by Corvane (CRVN) \u00B7 corvane.example"));
    // A click on the credit must open the host's credit URL exactly once.
    QTest::mouseClick(&credit, Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>({CRVNKitHost::creditURL()}));
}

// The display name wins when it is a string; a non-string value counts as missing and falls back
// to the plain name, then to the fixed default.
TEST(KitHost, ApplicationNameFromTheBundle)
{
    const auto saved = CRVNKitHost::bundleValue;
    const struct {
        QVariant displayName;
        QVariant name;
        const char* expected;
    } cases[] = {
        {QString("Shown Name"), QString("Name"), "Shown Name"},
        {QVariant(), QString("Name"), "Name"},
        {42, QString("Name"), "Name"},
        {QVariant(), QVariant(), "CRVN App"},
        {true, QStringList{"x"}, "CRVN App"},
    };
    for (const auto& c : cases) {
        // The lambda captures the current row by reference and is only used within this pass.
        CRVNKitHost::bundleValue = [&c](const QString& key) {
            return key == u"CFBundleDisplayName" ? c.displayName : key == u"CFBundleName" ? c.name : QVariant();
        };
        EXPECT_EQ(CRVNKitHost::bundleAppName(), c.expected);
    }
    // EXPECT failures do not end the test early, so this restore is always reached.
    CRVNKitHost::bundleValue = saved;
}

TEST(KitHost, InstallNamesTheAppAndRegistersThemesOnce)
{
    const CRVNTheme extra{"install-extra", "Install Extra", CRVNTheme::Family::extra, {}, {}, {}, {}, {}, {}};
    const qsizetype before = CRVNThemes::all().size();
    const QList<CRVNHelpTopic> topics{{"start", "Welcome", "## Hello", {"intro"}}};

    // With no name given, the app name comes from the bundle, and the topics passed become the
    // help topics.
    CRVNKit::install(std::nullopt, topics, {extra});
    EXPECT_EQ(CRVNKitHost::appName(), "CRVN Portmoor");
    EXPECT_EQ(CRVNHelp::topics(), topics);
    // A second install replaces the name and clears the topics, but registering the same theme
    // again must not add it twice: the list grows by one only.
    CRVNKit::install(QString("Other Name"), {}, {extra});
    EXPECT_EQ(CRVNKitHost::appName(), "Other Name");
    EXPECT_TRUE(CRVNHelp::topics().isEmpty());
    ASSERT_EQ(CRVNThemes::all().size(), before + 1);
    EXPECT_EQ(CRVNThemes::all().last().id, "install-extra");
}

TEST(CVElidedText, WrapsKeepsLineBreaksAndCutsTheLastLine)
{
    // Limited to two lines in the default font; the markup is not interpreted and is measured as
    // literal characters.
    CVElidedText text("<b>one</b> two three four five six seven eight nine ten eleven twelve", QFont(), {}, 2);
    // This width holds only the first few words, so the full text needs many more than two lines.
    const int width = QFontMetrics(QFont()).horizontalAdvance("<b>one</b> two three ");
    QStringList lines = text.lines(width);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("<b>one</b>"));
    EXPECT_TRUE(lines[1].endsWith(QString::fromUtf8("…")));
    // Capped at two lines, the height is the same at this width and at half of it, though half the
    // width wraps into more lines.
    EXPECT_EQ(text.heightForWidth(width), text.heightForWidth(width / 2));

    // A line break ends a line; what does not fit is cut on the last line.
    text.setText("first\nsecond\nthird");
    // At its hint width the text still shows only two lines, so "second" and "third" share the cut
    // last line, with the line break removed.
    lines = text.lines(text.sizeHint().width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "first");
    EXPECT_TRUE(lines[1].startsWith("se"));
    EXPECT_TRUE(lines[1].endsWith(QString::fromUtf8("…")));
    EXPECT_FALSE(lines[1].contains(u'\n'));
    text.setText("short");
    // Text that fits in one line comes back whole, without an ellipsis.
    EXPECT_EQ(text.lines(width), QStringList{"short"});
}
