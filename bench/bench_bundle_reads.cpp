// Naming the app of a program whose bundle's Info.plist is as large as the
// reader accepts, and rewritten all the time.
//
// BundleRead: one read of such a file, as a look's first sight of the bundle
// makes it. The shapes: XML with the value budget's worth of <true/> (0.5 MB);
// XML of short strings up to the 1 MiB cap; binary files of a few hundred
// bytes at the value budget whose leaves are a boolean, a date, or a text that
// spreads the text budget over them (ASCII, or UTF-16 that is converted twice);
// the same with dictionaries in place of arrays; binary at the text budget in
// 4 KiB texts.
//
// KeepsChanging: three minutes of looks, one a second (the clock moved on a
// second each), the file rewritten with a new identifier before every look,
// one call per program and look as a look names its processes. The time is
// the CPU time of the naming alone (not the rewrites); `versions` counts the
// versions of the file the looks named apps from (a read takes the newest).
#include "Capture/AppResolver.h"
#include "Platform/BinaryPlists.h"
#include "Platform/PropertyList.h"
#include "Shared/WallClock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>

namespace {

enum Shape { xmlValues, xmlText, binaryValues, binaryDates, binaryBoth, binaryUtf16, binaryDicts, binaryText };

// Values the file holds beside its payload: the root, three keys and two texts.
constexpr qint64 frameValues = 6;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QByteArray infoFile(Shape shape, const QByteArray& id)
{
    const qint64 payload = PropertyList::maxValues - frameValues;
    if (shape == xmlValues || shape == xmlText) {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                         "<key>CFBundleIdentifier</key><string>" +
                         id + "</string>\n<key>CFBundleName</key><string>Big</string>\n<key>Payload</key>\n<array>\n";
        if (shape == xmlValues) {
            xml += QByteArray("<true/>\n").repeated(payload - 1);
        } else {
            const QByteArray item = "<string>" + QByteArray(40, 'x') + "</string>\n";
            xml += item.repeated((1024 * 1024 - xml.size() - 64) / item.size());
        }
        return xml + "</array>\n</dict>\n</plist>\n";
    }
    BinaryPlists::Writer w(2);
    int leaf = 0;
    qint64 values = payload;
    if (shape == binaryValues) {
        leaf = w.boolean(true);
    } else if (shape == binaryText) {
        leaf = w.ascii(QByteArray(4096, 'x'));
        values = PropertyList::maxTextBytes / 4096 - id.size() / 4096;
    } else if (shape == binaryDates) {
        leaf = w.add(QByteArray(1, char(0x33)) + BinaryPlists::Writer::bigEndian(0x41C0000000000000ull, 8));
    } else if (shape == binaryUtf16) {
        QByteArray units;
        for (int i = 0; i < int((PropertyList::maxTextBytes - 256) / (payload / 2 + 64)) / 2; ++i)
            units += QByteArray("\x04\x30", 2);
        leaf = w.utf16(units);
    } else if (shape == binaryDicts) {
        leaf = w.boolean(true);
    } else {
        // Half the values are leaves: the text budget spread over them.
        leaf = w.ascii(QByteArray(int((PropertyList::maxTextBytes - 256) / (payload / 2 + 64)), 'x'));
    }
    const int array = shape == binaryText ? w.array(QList<int>(values - 1, leaf))
                                          : BinaryPlists::arrayOfValues(w, leaf, values, shape == binaryDicts);
    const int root = w.dict({{w.ascii("CFBundleIdentifier"), w.ascii(id)},
                             {w.ascii("CFBundleName"), w.ascii("Big")},
                             {w.ascii("Payload"), array}});
    return w.finish(root);
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

struct Bundle {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/Big.app");
    QString info = path + QStringLiteral("/Contents/Info.plist");
    QString program(int i) const { return path + QStringLiteral("/Contents/MacOS/big%1").arg(i); }
    Bundle() { QDir().mkpath(path + QStringLiteral("/Contents/MacOS")); }
};

void BM_BundleRead(benchmark::State& state)
{
    const Bundle bundle;
    const QByteArray bytes = infoFile(Shape(state.range(0)), "com.example.big");
    write(bundle.info, bytes);
    if (!PropertyList::readFile(bundle.info, 1024 * 1024)) {
        state.SkipWithError("not read");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(AppResolver::identify(std::optional(bundle.program(0)), QStringLiteral("big")));
    state.counters["file_bytes"] = double(bytes.size());
}

void BM_KeepsChanging(benchmark::State& state)
{
    const int programs = int(state.range(1));
    const Shape shape = Shape(state.range(0));
    for (auto _ : state) {
        const Bundle bundle;
        const auto clock = TestSupport::Scoped::clock(1719914400);
        double cpu = 0;
        QSet<QString> versions;
        for (int look = 0; look < 180; ++look) {
            write(bundle.info, infoFile(shape, "com.example.look" + QByteArray::number(look)));
            const double before = threadSeconds();
            for (int p = 0; p < programs; ++p) {
                versions.insert(AppResolver::identify(4000000 + p, QStringLiteral("big"), bundle.program(p)).key);
            }
            cpu += threadSeconds() - before;
            WallClock::advance(1);
        }
        state.SetIterationTime(cpu);
        state.counters["versions"] = double(versions.size());
    }
}

} // namespace

BENCHMARK(BM_BundleRead)->DenseRange(xmlValues, binaryText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepsChanging)
    ->ArgsProduct({{xmlValues, binaryUtf16}, {1, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK_MAIN();
