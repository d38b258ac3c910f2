// One look's parse of a busy machine's tool output, against a plain split of
// the same text into lines.
#include "Capture/LsofParser.h"
#include "Capture/NettopParser.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

constexpr int kProcesses = 500;
constexpr int kSocketsPerProcess = 10; // 5,000 sockets in all

// Builds CSV text in the form the nettop parser expects: the parser's default header joined with
// commas, then for each process a summary row naming "Helper App p.pid" with two byte figures,
// followed by its ten socket rows, each ending in the same tail of columns.
QString nettopText()
{
    QString text = NettopParser::defaultHeader.join(u',') + u'\n';
    const QString tail = QStringLiteral(",0,0,0,12.5 ms,131072,31872,RD,-,cubic,-,-,-,-,so,\n");
    for (int p = 0; p < kProcesses; ++p) {
        const int pid = 100 + p;
        text += QStringLiteral("15:03:17.924289,Helper App %1.%2,,,%3,%4,0,0,0,,,,,,,,,,,,\n")
                    .arg(p)
                    .arg(pid)
                    .arg(p * 7919)
                    .arg(p * 104729);
        for (int s = 0; s < kSocketsPerProcess; ++s) {
            // Ports never repeat across the whole text: process 3, socket 4 gives 40000 + 30 + 4 =
            // 40034, and the last socket gets 44999.
            const int port = 40000 + p * kSocketsPerProcess + s;
            // Over s = 0..9 this gives three IPv4 TCP rows (0, 4, 8), three IPv6 TCP rows (1, 5,
            // 9), two UDP rows to port 53 (2, 6) and two listening sockets with empty byte columns
            // (3, 7).
            switch (s % 4) {
            case 0:
                text += QStringLiteral("15:03:17.922067,tcp4 192.168.12.114:%1<->81.2.69.%2:443,en0,Established,%3,%4")
                            .arg(port)
                            .arg(s + 1)
                            .arg(port * 3)
                            .arg(port * 5) +
                        tail;
                break;
            case 1:
                text += QStringLiteral("15:03:17.922067,tcp6 2001:db8:4d82:235c::5.%1<->2a01:4f8:1c0c::%2.443,en0,"
                                       "Established,%3,%4")
                            .arg(port)
                            .arg(s + 1)
                            .arg(port * 3)
                            .arg(port * 5) +
                        tail;
                break;
            case 2:
                text += QStringLiteral("15:03:17.922067,udp4 192.168.12.114:%1<->192.168.12.1:53,en0,,%2,%3")
                            .arg(port)
                            .arg(port)
                            .arg(port * 2) +
                        tail;
                break;
            default: text += QStringLiteral("15:03:17.922067,tcp4 *:%1<->*:*,,Listen,,").arg(port) + tail; break;
            }
        }
    }
    return text;
}

// Builds lsof field output, one field per line: a p line with the pid and a c line with the
// command for each process, then for each socket its f, t, P and n lines, with T lines for state
// and queues on TCP sockets only.
QString lsofText()
{
    QString text;
    for (int p = 0; p < kProcesses; ++p) {
        text += QStringLiteral("p%1\ncHelper App %2\n").arg(100 + p).arg(p);
        for (int s = 0; s < kSocketsPerProcess; ++s) {
            const int port = 40000 + p * kSocketsPerProcess + s;
            text += QStringLiteral("f%1\n").arg(10 + s);
            // Over s = 0..9 this gives four IPv4 TCP sockets (0, 3, 6, 9), three IPv6 TCP sockets
            // (1, 4, 7) and three UDP sockets (2, 5, 8).
            switch (s % 3) {
            case 0:
                text += QStringLiteral(
                            "tIPv4\nPTCP\nn192.168.12.114:%1->81.2.69.%2:443\nTST=ESTABLISHED\nTQR=0\nTQS=0\n")
                            .arg(port)
                            .arg(s + 1);
                break;
            case 1:
                text += QStringLiteral("tIPv6\nPTCP\nn[2001:db8::5]:%1->[2a01:4f8:1c0c::7]:443\nTST=ESTABLISHED\n")
                            .arg(port);
                break;
            default: text += QStringLiteral("tIPv4\nPUDP\nn*:%1\n").arg(port); break;
            }
        }
    }
    return text;
}

// The baseline: the same text only cut into lines, with empty lines dropped, so a parse's time can
// be set against the bare cost of walking its text.
void lineSplit(benchmark::State& state, const QString& text)
{
    for (auto _ : state) {
        QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        benchmark::DoNotOptimize(lines);
    }
    // QString::size() counts UTF-16 code units of two bytes each, and the parse benchmarks report
    // bytes the same way, so their throughputs compare directly.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_NettopParse(benchmark::State& state)
{
    const QString text = nettopText();
    for (auto _ : state) {
        NetSnapshot snap = NettopParser::parse(text, 0);
        benchmark::DoNotOptimize(snap);
        // All 5,000 sockets, the listening ones included, must come out as flows with no problems
        // reported; otherwise the run is marked as an error instead of timing a wrong parse.
        if (snap.flows.size() != kProcesses * kSocketsPerProcess || !snap.problems.isEmpty())
            state.SkipWithError("the generated text did not parse as expected");
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_NettopLineSplit(benchmark::State& state)
{
    lineSplit(state, nettopText());
}

void BM_LsofParse(benchmark::State& state)
{
    const QString text = lsofText();
    for (auto _ : state) {
        NetSnapshot snap = LsofParser::parse(text, 0);
        benchmark::DoNotOptimize(snap);
        // Only the flow count is checked here; the lsof snapshot's problems are not looked at.
        if (snap.flows.size() != kProcesses * kSocketsPerProcess)
            state.SkipWithError("the generated text did not parse as expected");
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_LsofLineSplit(benchmark::State& state)
{
    lineSplit(state, lsofText());
}

} // namespace

BENCHMARK(BM_NettopParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NettopLineSplit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LsofParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LsofLineSplit)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
