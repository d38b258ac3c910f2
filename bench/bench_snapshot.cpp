// The picture mode's sample: 150 looks of up to 15 flows fed through the
// real monitor into a fresh database, with the host names, rules, decisions
// and the Mac's state around them. It runs before every picture run, so it
// should stay well under a second.
#include "Monitor/NetMonitor.h"
#include "SelfTest/SelfTestEnvironment.h"
#include "SelfTest/SnapshotSample.h"
#include "SelfTest/VellSelfTest.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

void FillSample(benchmark::State& state)
{
    const SelfTestEnvironment environment(QString(), SelfTestEnvironment::OnExit::restoreHooks);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = std::make_shared<VellStore>(dir.filePath("snapshot-sample.sqlite"));
        VellStore::setShared(store);
        NetMonitor::shared().resetSession();
        state.ResumeTiming();
        VellSnapshot::fillSample(*store);
        state.PauseTiming();
        VellStore::setShared(nullptr);
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(FillSample)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    TestSupport::prepareEnvironment();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    VellSelfTest::configureKit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
