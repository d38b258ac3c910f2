/*
 * Drives the rules screen in a real window on a private X display. Without the child flag the test
 * hands itself to runInXvfb and ends there. Where the flag is set, it types into the tester, then
 * clicks Delete on the first rule while a polling timer answers the message box with Cancel, and
 * finally opens the editor sheet and leaves it with Escape. Screenshots are grabbed from the
 * screen, and after each step the store must still hold the same five rules.
 */
#include "RulesFixture.h"

#include "Kit/ChromeButton.h"
#include "Look/VellRender.h"
#include "Screens/PortmoorWindow.h"
#include "Screens/RuleTester.h"
#include "Screens/SystemDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

void save(const QImage& image, const QString& name)
{
    // Failure is an EXPECT, so a picture that can't be written is reported with its error text but
    // the test still continues.
    const auto error = VellRender::savePNG(image, QStringLiteral(PM_BINARY_DIR "/pictures/rules/") + name);
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
}

QImage shot(QWidget* window)
{
    // The 100 ms pause gives the X server time to paint before the window's pixels are grabbed
    // from the screen.
    QTest::qWait(100);
    return window->screen()->grabWindow(window->winId()).toImage();
}

} // namespace

// The rules screen in the real window on a private X server: the tester
// typed into, the desktop's delete question (answered Cancel), and the
// editor sheet closed with Escape.
TEST_F(RulesTest, RealWindow)
{
    // Without the child flag the test goes to runInXvfb with its own name and a 1400x1000, 24-bit
    // screen and returns; everything below runs only where the flag is set.
    if (!qEnvironmentVariableIsSet(TestSupport::xvfbChildFlag))
        return TestSupport::runInXvfb("RulesTest.RealWindow", "1400x1000x24");
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // Lets the delete question appear as a real QMessageBox, which the timer below looks for as
    // the active modal widget.
    SystemDialogs::install();
    const QList<Rule> rules = fiveRules();
    AppModel& shared = AppModel::shared();
    shared.setScreen(Screen::rules);
    PortmoorWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    RefreshScheduler::flushAll();
    auto* view = window.findChild<RulesView*>();
    ASSERT_TRUE(view);
    QTest::keyClicks(view->tester()->hostField(), "203.0.113.7");
    RefreshScheduler::flushAll();
    save(shot(&window), "real-rules.png");

    // The real question: its texts, shown as plain text; Cancel keeps the rule.
    QString question, informative;
    // Waits for the box however long the machine takes to show it.
    QTimer answer;
    answer.setInterval(50);
    // Started before the click: the Delete click does not return until the question is closed, so
    // only this timer can read the box and press Cancel.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        answer.stop();
        question = box->text();
        informative = box->informativeText();
        save(shot(box), "real-delete-question.png");
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Cancel")
                b->click();
    });
    answer.start();
    for (auto* button : view->rowFor(rules[0].id)->findChildren<CVChromeButton*>())
        if (button->text() == "Delete")
            button->click();
    EXPECT_EQ(question, "Delete this rule?");
    EXPECT_EQ(informative, rules[0].summary());
    // Cancel deleted nothing.
    EXPECT_EQ(store->rules(), rules);

    shared.newRule(rules[0]);
    RefreshScheduler::flushAll();
    QDialog* sheet = window.content()->sheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 30000));
    save(shot(sheet), "real-editor-sheet.png");
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
    // Escape leaves the editor without saving, so editingRule empties and the rules stay
    // unchanged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shared.editingRule(); }, 30000));
    EXPECT_EQ(store->rules(), rules);
    // The model is the shared one, so its screen is put back for later tests.
    shared.setScreen(Screen::dashboard);
}
