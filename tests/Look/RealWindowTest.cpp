#include "KitSheet.h"

#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Help.h"
#include "Kit/HelpViewer.h"
#include "Kit/Kit.h"
#include "Kit/Refresh.h"
#include "Kit/SearchField.h"
#include "Kit/ThemeRoot.h"
#include "Kit/Zoom.h"
#include "Kit/ZoomHost.h"
#include "Look/ScrollIf.h"
#include "Look/VellHelp.h"
#include "Look/VellRender.h"
#include "Look/VellThemes.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

// The kit sheet in a real window on an X server: the parent test starts a
// private Xvfb and runs this same test in a child process on it.
namespace {

void runInWindow()
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CRVNThemes::setDefaultID(VellThemes::titaniumID);
    CRVNKit::install(std::nullopt, {}, VellThemes::extras());
    CVZoom::setLevel(130);

    // As a screen does, the sheet scrolls inside the zoomed content.
    CRVNThemeRoot window([] {
        return new CVZoomHost([] { return new ScrollIf(KitSheet::make()); }, QSizeF(960, 640));
    });
    window.setWindowTitle("Kit sheet");
    window.resize(1300, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
    auto* host = qobject_cast<CVZoomHost*>(window.content());
    ASSERT_TRUE(host);
    EXPECT_DOUBLE_EQ(host->factor(), 1.3);

    // Type through the window system: click the field, then keys to the window.
    auto* field = host->content()->findChild<CVSearchField*>();
    ASSERT_TRUE(field);
    QLineEdit* editor = field->editor();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, editor->mapTo(&window, editor->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }, 30000));
    for (char c : std::string("zoomed typing"))
        QTest::keyClick(window.windowHandle(), c);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == "zoomed typing"; }, 30000))
        << field->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->clearButton()->isVisible(); }, 30000));
    // The text is drawn natively at 130 %.
    EXPECT_NEAR(editor->font().pointSizeF(), CVFonts::pointSizeForPixels(13 * 1.3), 1e-9);

    // The clear button's tooltip appears at the button.
    CVSymbolButton* clear = field->clearButton();
    const QPoint at = clear->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, clear->mapToGlobal(at));
    QApplication::sendEvent(clear, &help);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 30000));
    EXPECT_EQ(QToolTip::text(), "Clear search");

    const QPixmap shot = window.screen()->grabWindow(window.winId());
    const auto error = VellRender::savePNG(shot.toImage(),
                                           QStringLiteral(PM_BINARY_DIR "/pictures/kit/window-130.png"));
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
    QToolTip::hideText();

    // Zooming the live window rebuilds it at the new size.
    CVZoom::setLevel(100);
    RefreshScheduler::flushAll();
    EXPECT_DOUBLE_EQ(host->factor(), 1.0);
    EXPECT_EQ(host->content()->findChild<CVSearchField*>()->text(), "");
}

// Runs the current test again in a child process on a private Xvfb; the
// child sees the flag and does the real work.
void runOnXvfb()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    TestSupport::runInXvfb(QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name()),
                           QStringLiteral("1600x1000x24"));
}

} // namespace

TEST(RealWindow, KitSheetTakesTypingAt130Percent)
{
    if (qEnvironmentVariableIsSet(TestSupport::xvfbChildFlag))
        return runInWindow();
    runOnXvfb();
}

// The help window as the user meets it: opened at a page, searched by typing,
// a result clicked; one window however often it is opened.
TEST(RealWindow, HelpWindowTakesTypingAndClicks)
{
    if (!qEnvironmentVariableIsSet(TestSupport::xvfbChildFlag))
        return runOnXvfb();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CRVNThemes::setDefaultID(VellThemes::titaniumID);
    CRVNKit::install(std::nullopt, VellHelp::topics(), VellThemes::extras());
    CRVNHelp::show(QStringLiteral("rules-how"));
    QWidget* window = CRVNHelp::window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
    EXPECT_EQ(window->windowTitle(), "CRVN Portmoor Help");
    auto* viewer = window->findChild<CRVNHelpViewer*>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->shownID(), "rules-how");

    // The search field has the focus: typing goes straight into it.
    for (char c : std::string("stealth"))
        QTest::keyClick(window->windowHandle(), c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->query() == "stealth"; }, 30000));
    EXPECT_TRUE(viewer->resultIDs().contains("screen-firewall"));
    EXPECT_EQ(viewer->shownID(), "rules-how");

    // Click the firewall row.
    QAbstractButton* row = nullptr;
    for (QAbstractButton* b : viewer->findChildren<QAbstractButton*>()) {
        if (b->text() == "Screen: macOS Firewall")
            row = b;
    }
    ASSERT_TRUE(row);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, row->mapTo(window, row->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->shownID() == "screen-firewall"; }, 30000));
    QTest::qWait(50);
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    const auto error = VellRender::savePNG(shot.toImage(),
                                           QStringLiteral(PM_BINARY_DIR "/pictures/ui2/help-window.png"));
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();

    CRVNHelp::show(QStringLiteral("faq"));
    CRVNHelp::show(QStringLiteral("shortcuts"));
    QTest::qWait(20);
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += w->isVisible() ? 1 : 0;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(window->findChild<CRVNHelpViewer*>()->shownID(), "shortcuts");
}
