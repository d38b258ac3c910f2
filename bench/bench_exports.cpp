// How long the history export takes to build its text: the application
// builds it on the main thread, for up to a million rows. Rows carry the
// kinds of cell the writer must guard or quote now and then.
#include "Store/CSV.h"
#include "Store/Exporter.h"

#include <benchmark/benchmark.h>

namespace {

// Builds count synthetic history rows cycling through 300 apps. Every 50th name starts with '='
// and holds a comma and quotes, every fourth row leaves localPort unset, and every fifth host is
// empty, so the writer meets those cells in steady proportion.
QList<ConnRecord> rows(int count)
{
    QList<ConnRecord> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        ConnRecord c;
        c.id = i + 1;
        c.day = QStringLiteral("2024-07-02");
        c.appKey = QStringLiteral("com.vendor%1.app").arg(i % 300);
        c.appName = i % 50 == 0 ? QStringLiteral("=Odd, \"Name\"") : QStringLiteral("Vendor App %1").arg(i % 300);
        c.proto = i % 3 == 0 ? QStringLiteral("udp") : QStringLiteral("tcp");
        c.remoteIP = QStringLiteral("203.0.%1.%2").arg(i % 256).arg(1 + i % 254);
        c.remotePort = 443;
        if (i % 4 != 0)
            c.localPort = 50000 + i % 10000;
        c.host = i % 5 == 0 ? QString() : QStringLiteral("edge%1.cdn.example.test").arg(i % 1000);
        c.iface = QStringLiteral("en0");
        c.firstSeen = 1719914400 + i;
        c.lastSeen = c.firstSeen + 60;
        c.bytesIn = 1000 + i;
        c.bytesOut = 200 + i;
        c.seenCount = 1 + i % 20;
        out.append(c);
    }
    return out;
}

void BM_HistoryCSV(benchmark::State& state)
{
    // The rows are built before the timed loop, so only the export and its UTF-8 conversion are
    // timed; bytes reports the last text's size.
    const QList<ConnRecord> history = rows(int(state.range(0)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = Exporter::historyCSV(history).toUtf8();
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    // Items are rows, so the rate reads as rows per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_HistoryCSV)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Cell(benchmark::State& state)
{
    // Five cells: a plain host, a negative number, a leading '=' with a comma and quotes, a
    // leading '-' before text, and an empty cell.
    const QStringList cells{QStringLiteral("edge12.cdn.example.test"), QStringLiteral("-42"),
                            QStringLiteral("=cmd, \"x\""), QStringLiteral("-x"), QString()};
    for (auto _ : state) {
        for (const QString& c : cells)
            benchmark::DoNotOptimize(CSV::cell(c));
    }
    state.SetItemsProcessed(state.iterations() * cells.size());
}
BENCHMARK(BM_Cell);

void BM_Iso(benchmark::State& state)
{
    const double start = 1719914400;
    // Consecutive seconds from a fixed start, so each call formats a different time.
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            benchmark::DoNotOptimize(Exporter::iso(start + i));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Iso)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
