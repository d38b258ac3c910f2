// The rules screen with a large imported rules list: 1,000 rules and 2,000
// known apps. Building the screen makes every row once; a switch flipped
// remakes only its row; every keystroke in the tester decides over all rules.
#include "App/AppModel.h"
#include "Base/VellRuntime.h"
#include "Kit/Refresh.h"
#include "Screens/RuleTester.h"
#include "Screens/RulesView.h"
#include "Store/VellStore.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int ruleCount = 1000;
constexpr int appCount = 2000;

struct World {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/pm-bench-XXXXXX")};
    std::shared_ptr<VellStore> store;
    AppModel model;

    World()
    {
        VellRuntime::setTesting(true);
        store = std::make_shared<VellStore>(dir.filePath(QStringLiteral("rules.sqlite")));
        VellStore::setShared(store);
        for (int i = 0; i < appCount; ++i) {
            const QString name = QStringLiteral("App %1").arg(i);
            store->insertApp({QStringLiteral("com.example.app%1").arg(i), name, {}, std::nullopt, false},
                             AppStatus::learned, 1000.0 + i);
        }
        for (int i = 0; i < ruleCount; ++i) {
            Rule r;
            r.appKey = QStringLiteral("com.example.app%1").arg(i % appCount);
            r.appName = QStringLiteral("App %1").arg(i % appCount);
            r.host = QStringLiteral("host%1.example.com").arg(i);
            r.action = RuleAction(i % 3);
            r.note = i % 5 == 0 ? QStringLiteral("Imported") : QString();
            store->save(r);
        }
    }
};

World& world()
{
    static World w;
    return w;
}

// What the event loop does between two user actions: posted events handed
// out, widgets let go of deleted.
void settle()
{
    RefreshScheduler::flushAll();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<RulesView> shownView()
{
    auto view = std::make_unique<RulesView>(world().model, *world().store);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(1160, 900);
    view->show();
    settle();
    return view;
}

void BM_RulesScreenBuild(benchmark::State& state)
{
    world();
    for (auto _ : state) {
        auto view = shownView();
        benchmark::DoNotOptimize(view.get());
        view.reset();
        settle();
    }
}
BENCHMARK(BM_RulesScreenBuild)->Unit(benchmark::kMillisecond);

void BM_RulesSwitchFlipped(benchmark::State& state)
{
    auto view = shownView();
    VellStore& store = *world().store;
    for (auto _ : state) {
        world().model.toggle(store.rules()[ruleCount / 2]);
        settle();
    }
}
BENCHMARK(BM_RulesSwitchFlipped)->Unit(benchmark::kMillisecond);

// The store's part of a flip (save and reload of the rules), for comparison.
void BM_StoreToggleOnly(benchmark::State& state)
{
    VellStore& store = *world().store;
    for (auto _ : state)
        world().model.toggle(store.rules()[ruleCount / 2]);
}
BENCHMARK(BM_StoreToggleOnly)->Unit(benchmark::kMillisecond);

void BM_TesterKeystroke(benchmark::State& state)
{
    auto view = shownView();
    QLineEdit* host = view->tester()->hostField();
    int i = 0;
    for (auto _ : state) {
        host->setText(QStringLiteral("host%1.example.com").arg(i++ % ruleCount));
        settle();
    }
}
BENCHMARK(BM_TesterKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    VellStore::setShared(nullptr);
    return 0;
}
