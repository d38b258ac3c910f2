/*
 * Draws every screen and the rule editor off-screen from the shared model and store and counts the
 * ones that come out big enough. renderTests makes its own store, sets it as the shared one,
 * writes the scenario into it and gives the model an all-good Security Check before the first
 * screen is drawn, so the screens read that data. Each screen is chosen on the shared model before
 * its window is built, and at the end the model is put back on the dashboard.
 */
#include "App/AppModel.h"
#include "Kit/ThemeRoot.h"
#include "Look/VellRender.h"
#include "Screens/MainWindow.h"
#include "Screens/ScreenViews.h"
#include "Security/SecurityCheck.h"
#include "SelfTest/ChildModes.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/Render.h"
#include "SelfTest/Samples.h"
#include "SelfTest/StoreSupport.h"
#include "Store/VellStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace VellSelfTest {

namespace RenderCheck {

// The screen is set on the shared model first, so the MainWindow built inside the root opens on
// it; the root lives only for this call, and only the picture is returned.
QImage screen(Screen screen)
{
    AppModel::shared().setScreen(screen);
    CRVNThemeRoot root([] { return new MainWindow; });
    return VellRender::picture(&root, windowWidth);
}

QImage ruleEditor(const Rule& rule)
{
    // The factory holds `rule` by reference, so `rule` has to outlive the root, which ends with
    // this call.
    CRVNThemeRoot root([&rule] { return ScreenViews::ruleEditor(rule); });
    return VellRender::picture(&root, editorWidth);
}

void showSecurity(const AppModel::SecurityReading& reading)
{
    // The model reads the machine through its reader on its own thread; the
    // recorded answers go the same way, and the reader that was there comes
    // back once they have arrived.
    AppModel& model = AppModel::shared();
    // Kept so the reader that was set before can be put back once the recorded answer has been
    // taken.
    const auto reader = AppModel::securityReader;
    AppModel::securityReader = [reading] { return reading; };
    model.refreshSecurity();
    // Waits at most 10 seconds, handling events in slices of up to 50 ms, until the model stops
    // checking; on timeout the old reader comes back all the same and the model may not hold the
    // reading.
    const QDeadlineTimer deadline(10'000);
    while (model.checkingSecurity() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    AppModel::securityReader = reader;
}

void showGoodSecurity()
{
    showSecurity({SecurityCheck::evaluate(goodInputs()), {}});
}

} // namespace RenderCheck

void renderTests(PMTestRun& run, const QString& folder)
{
    run.begin(QStringLiteral("Every screen draws (off-screen, no windows)"));
    // Without a store the group ends here and draws nothing.
    const auto store = groupStore(run, folder, QStringLiteral("render.sqlite"));
    if (!store)
        return;
    // Made shared before the scenario is written and before any screen is drawn, so every screen
    // reads this store.
    VellStore::setShared(store);
    tryWrite([&store] { writeScenario(*store); });
    RenderCheck::showGoodSecurity();

    int drawn = 0;
    for (const Screen s : Screens::allCases) {
        const QImage image = RenderCheck::screen(s);
        // A screen counts only when its picture is not null and at least 1000 by 300; a failed one
        // adds an uncounted note with its title, and the one check below reports the total.
        if (!image.isNull() && image.width() >= RenderCheck::leastWidth && image.height() >= RenderCheck::leastHeight)
            ++drawn;
        else
            run.note(QStringLiteral("could not draw ") + Screens::title(s));
    }
    const int screens = int(Screens::allCases.size());
    run.check(drawn == screens, QString::number(drawn) + QStringLiteral(" of ") + QString::number(screens) +
                                    QStringLiteral(" screens drawn"));

    Rule rule;
    rule.appKey = QStringLiteral("com.test.game");
    rule.appName = QStringLiteral("Game");
    rule.host = QStringLiteral("2001:db8:9::/48");
    rule.action = RuleAction::block;
    run.check(!RenderCheck::ruleEditor(rule).isNull(), QStringLiteral("the rule editor draws"));

    // Leaves the shared model on the dashboard for whatever runs after this group.
    AppModel::shared().setScreen(Screen::dashboard);
}

} // namespace VellSelfTest
