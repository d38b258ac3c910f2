// Reading property lists that ask much of their reader: files of a few
// hundred bytes whose arrays refer twice to the one below (refused at once,
// however deep), the most a file may ask for and still be read, and XML files
// of 1 MiB (the size an app's info dictionary is read up to) and 16 MiB (the
// most readFile takes) made of one kind of markup each, whose time should stay
// within a few times that of a plain dictionary of the same size. Counters:
// the file's size, whether it was read, and the peak resident memory the read
// added.
#include "Platform/BinaryPlists.h"
#include "Platform/Memory.h"
#include "Platform/PropertyList.h"
#include "Platform/XmlPlists.h"
#include "support/TestSupport.h"

#include <QFile>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace {

// Parses `bytes` each iteration; `reads` is whether it must be read (none:
// either).
void read(benchmark::State& state, const QByteArray& bytes, std::optional<bool> reads)
{
    bool wasRead = false;
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // What the last read freed goes back first, or reading into it again
        // would not show.
        Memory::giveBackFreePages();
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
        reset.close();
        const long before = long(TestSupport::statusKiB("VmRSS"));
        state.ResumeTiming();
        const auto value = PropertyList::parse(bytes);
        state.PauseTiming();
        growth = std::max(growth, long(TestSupport::statusKiB("VmHWM")) - before);
        wasRead = value.has_value();
        if (reads && wasRead != *reads) {
            state.SkipWithError(*reads ? "not read" : "read");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = double(bytes.size());
    state.counters["read"] = wasRead ? 1 : 0;
    state.counters["rss_growth_MiB"] = double(growth) / 1024;
}

// 2^(levels + 1) values: refused.
void BM_DoublingInfo(benchmark::State& state)
{
    read(state, BinaryPlists::doublingInfo(int(state.range(0))), false);
}

// As many values as allowed, from a few hundred bytes.
void BM_MostValues(benchmark::State& state)
{
    read(state, BinaryPlists::withValues(PropertyList::maxValues), true);
}

// As much text as allowed, from a 4 KiB text in 4,096 places.
void BM_MostText(benchmark::State& state)
{
    BinaryPlists::Writer w(2);
    const int text = w.ascii(QByteArray(4096, 'x'));
    read(state, w.finish(w.array(QList<int>(PropertyList::maxTextBytes / 4096, text))), true);
}

// One array of as many values as allowed: read in time proportional to its
// length.
void BM_WideArray(benchmark::State& state)
{
    BinaryPlists::Writer w(2);
    const int value = w.boolean(true);
    read(state, w.finish(w.array(QList<int>(PropertyList::maxValues - 1, value))), true);
}

// A million arrays deep: refused before libplist builds (and frees) them.
void BM_DeepXml(benchmark::State& state)
{
    read(state,
         "<plist>" + QByteArray("<array>").repeated(1000000) + QByteArray("</array>").repeated(1000000) + "</plist>",
         false);
}

// One dictionary of 32,767 keys whose hashes (the djb2 sum libplist's XML
// reader files keys by) are all the same: "Az" and "BY" add the same to it,
// so any string of such pairs collides with every other of its length.
void BM_CollidingKeysXml(benchmark::State& state)
{
    QByteArray xml = "<plist><dict>";
    for (int i = 0; i < 32767; ++i) {
        xml += "<key>";
        for (int bit = 0; bit < 15; ++bit)
            xml += (i >> bit) & 1 ? "BY" : "Az";
        xml += "</key><true/>";
    }
    read(state, xml + "</dict></plist>", true);
}

// One XML shape at the size in range(0) bytes.
void BM_XmlShape(benchmark::State& state, const XmlPlists::Shape& shape)
{
    read(state, shape.make(qsizetype(state.range(0))), std::nullopt);
}

} // namespace

// The shapes are named "BM_XmlShape/<shape>/<bytes>", the shape's name with
// a "_" for each character that is not a letter or digit.
int main(int argc, char** argv)
{
    for (const XmlPlists::Shape& shape : XmlPlists::shapes()) {
        std::string name = shape.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(uchar(c)); }, '_');
        benchmark::RegisterBenchmark(("BM_XmlShape/" + name).c_str(), BM_XmlShape, shape)
            ->Arg(1024 * 1024)
            ->Arg(16 * 1024 * 1024)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

BENCHMARK(BM_DoublingInfo)->Arg(22)->Arg(29)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MostValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MostText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollidingKeysXml)->Unit(benchmark::kMillisecond);
