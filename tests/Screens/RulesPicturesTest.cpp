#include "RulesFixture.h"

#include "Kit/ThemeRoot.h"
#include "Look/VellRender.h"
#include "Screens/RuleTester.h"

#include <QLineEdit>

namespace {

void save(const QImage& image, const QString& name)
{
    const auto error = VellRender::savePNG(image, QStringLiteral(PM_BINARY_DIR "/pictures/rules/") + name);
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
}

} // namespace

// For people to look at: the rules screen in the window at the picture
// mode's width, with five rules and the tester in its three states, and
// empty; the editor at the sheet's width as a new rule, on a block rule and
// with a validation error.
TEST_F(RulesTest, Pictures)
{
    VellRender::setSnapshotMode(true);
    AppModel& shared = AppModel::shared();
    shared.setScreen(Screen::rules);
    addApps({"Mail", "Game", "Helper"});

    const auto windowPicture = [&](const std::function<void(RulesView*)>& type) {
        CRVNThemeRoot root([&] { return new MainWindow(shared, monitor, store.get()); });
        VellRender::picture(&root, 1400);
        auto* view = root.findChild<RulesView*>();
        EXPECT_TRUE(view);
        if (view && type)
            type(view);
        return VellRender::picture(&root, 1400);
    };
    save(windowPicture(nullptr), "rules-empty.png");

    fiveRules();
    save(windowPicture(nullptr), "rules-five.png");
    save(windowPicture([](RulesView* v) { v->tester()->hostField()->setText("unknown.example.org"); }),
         "rules-tester-no-match.png");
    save(windowPicture([](RulesView* v) { v->tester()->hostField()->setText("tracker.example.net"); }),
         "rules-tester-block.png");

    // Long names stay on one line, cut at their column's edge.
    const Rule longNames = saved(rule(RuleAction::alert,
                                      "a-very-long-host-name-for-a-content-delivery-network.edge.cache.example-cdn.net",
                                      "com.example.LongName", "A Helper App With An Unusually Long Display Name"));
    save(windowPicture(nullptr), "rules-long-names.png");
    store->deleteRule(longNames.id);

    const auto editorPicture = [&](const Rule& r, const std::function<void(RuleEditor*)>& act) {
        CRVNThemeRoot root([&] { return new RuleEditor(r, model); });
        VellRender::picture(&root, 640);
        if (act)
            act(root.findChild<RuleEditor*>());
        return VellRender::picture(&root, 640);
    };
    save(editorPicture(Rule(), nullptr), "editor-new.png");
    ASSERT_FALSE(store->rules().isEmpty());
    save(editorPicture(store->rules().first(), nullptr), "editor-edit-block.png");
    save(editorPicture(Rule(),
                       [](RuleEditor* e) {
                           e->portField()->setText("4294967739");
                           e->save();
                       }),
         "editor-port-error.png");
    Rule allowAll;
    allowAll.action = RuleAction::allow;
    allowAll.port = 443;
    save(editorPicture(allowAll, [](RuleEditor* e) { e->save(); }), "editor-allow-everything.png");
}
