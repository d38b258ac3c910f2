#include "KitSheet.h"

#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Kit.h"
#include "Kit/Refresh.h"
#include "Kit/SearchField.h"
#include "Kit/ThemeRoot.h"
#include "Kit/Zoom.h"
#include "Kit/ZoomHost.h"
#include "Look/ScrollIf.h"
#include "Look/VellRender.h"
#include "Look/VellThemes.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

// The kit sheet in a real window on an X server: the parent test starts a
// private Xvfb and runs this same test in a child process on it.
namespace {

const char* const childFlag = "PM_XVFB_CHILD";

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* host = qobject_cast<CVZoomHost*>(window.content());
    ASSERT_TRUE(host);
    EXPECT_DOUBLE_EQ(host->factor(), 1.3);

    // Type through the window system: click the field, then keys to the window.
    auto* field = host->content()->findChild<CVSearchField*>();
    ASSERT_TRUE(field);
    QLineEdit* editor = field->editor();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      editor->mapTo(&window, editor->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }, 3000));
    for (char c : std::string("zoomed typing"))
        QTest::keyClick(window.windowHandle(), c);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == "zoomed typing"; }, 3000)) << field->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->clearButton()->isVisible(); }, 1000));
    // The text is drawn natively at 130 %.
    EXPECT_NEAR(editor->font().pointSizeF(), CVFonts::pointSizeForPixels(13 * 1.3), 1e-9);

    // The clear button's tooltip appears at the button.
    CVSymbolButton* clear = field->clearButton();
    const QPoint at = clear->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, clear->mapToGlobal(at));
    QApplication::sendEvent(clear, &help);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), "Clear search");

    const QPixmap shot = window.screen()->grabWindow(window.winId());
    const auto error = VellRender::savePNG(shot.toImage(), QStringLiteral(PM_BINARY_DIR "/pictures/kit/window-130.png"));
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
    QToolTip::hideText();

    // Zooming the live window rebuilds it at the new size.
    CVZoom::setLevel(100);
    RefreshScheduler::flushAll();
    EXPECT_DOUBLE_EQ(host->factor(), 1.0);
    EXPECT_EQ(host->content()->findChild<CVSearchField*>()->text(), "");
}

} // namespace

TEST(RealWindow, KitSheetTakesTypingAt130Percent)
{
    if (qEnvironmentVariableIsSet(childFlag)) {
        runInWindow();
        return;
    }
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the real-window test needs an X server";

    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd picks a free display and writes its number once it is ready.
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray display;
    while (!display.contains('\n') && server.waitForReadyRead(10000))
        display += server.readAllStandardOutput();
    ASSERT_TRUE(display.contains('\n')) << "Xvfb did not start: " << server.readAllStandardError().toStdString();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(childFlag, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RealWindow.*"});
    const bool finished = child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    server.terminate();
    server.waitForFinished(5000);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
