// How long the rule matcher takes to decide the connections of one look.
// A look of 2,000 connections meets 1,000 rules: app-wide rules, names,
// domains, addresses and ranges, some with ports and protocols.
#include "Store/RuleMatcher.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// The rules and connections every benchmark here shares, built once by workload(): 1,000 rules in
// rules and 2,000 connections in looks.
struct Workload {
    QList<Rule> rules;
    QList<ConnectionFacts> looks;
};

// Rules draw n below 350 and connections below 400, so connections of apps 350 to 399 meet only
// the app-wide rules.
QString appKey(int n)
{
    return QStringLiteral("com.vendor%1.app").arg(n);
}

const Workload& workload()
{
    // Built on the first call from a generator seeded with 7, so every run and every benchmark
    // sees the same rules and connections.
    static const Workload shared = [] {
        QRandomGenerator rng(7);
        Workload w;
        // An IPv4 address with first octet a and a last octet from 1 to 254.
        const auto address = [&](int a) {
            return QStringLiteral("%1.%2.%3.%4")
                .arg(a)
                .arg(rng.bounded(256))
                .arg(rng.bounded(256))
                .arg(1 + rng.bounded(254));
        };
        // "any" is listed twice, so about half the rules take any protocol.
        const char* protos[] = {"any", "any", "tcp", "udp"};
        for (int i = 0; i < 1000; ++i) {
            Rule r;
            r.id = i + 1;
            r.created = 0;
            // About one rule in ten is disabled.
            r.enabled = rng.bounded(10) != 0;
            r.action = RuleActions::allCases[rng.bounded(3)];
            // Rules 1 to 700 name one of 350 apps; the last 300 are app-wide.
            r.appKey = i < 700 ? appKey(rng.bounded(350)) : QStringLiteral("*");
            // Six host kinds with equal odds: any host, a name, a wildcard domain, an IPv4
            // address, an IPv4 /24 range or an IPv6 /48 range.
            switch (rng.bounded(6)) {
            case 0: r.host = QStringLiteral("*"); break;
            case 1: r.host = QStringLiteral("api%1.service%2.test").arg(rng.bounded(20)).arg(rng.bounded(40)); break;
            case 2: r.host = QStringLiteral("*.service%1.test").arg(rng.bounded(40)); break;
            case 3: r.host = address(23 + rng.bounded(8)); break;
            case 4:
                r.host = QStringLiteral("%1.%2.%3.0/24")
                             .arg(23 + rng.bounded(8))
                             .arg(rng.bounded(256))
                             .arg(rng.bounded(256));
                break;
            default: r.host = QStringLiteral("2001:db8:%1::/48").arg(rng.bounded(0x10000), 0, 16); break;
            }
            // An app-wide rule for any host gets a host of its own, so no rule matches every app
            // and host.
            if (r.appKey == u"*" && r.host == u"*")
                r.host = QStringLiteral("*.ads%1.test").arg(i);
            // One rule in four has a port, either 443 or one from 8000 to 8099.
            if (rng.bounded(4) == 0)
                r.port = rng.bounded(2) ? 443 : 8000 + rng.bounded(100);
            r.proto = protos[rng.bounded(4)];
            w.rules.append(r);
        }
        // tcp is listed twice: about half the connections are tcp, a quarter udp, a quarter quic.
        const NetProto kinds[] = {NetProto::tcp, NetProto::tcp, NetProto::udp, NetProto::quic};
        for (int i = 0; i < 2000; ++i) {
            ConnectionFacts f;
            f.appKey = appKey(rng.bounded(400));
            // One connection in five has an IPv6 address; the rest get IPv4 addresses whose first
            // octet, 23 to 30, is one the rules' addresses and ranges also use.
            f.remoteIP = rng.bounded(5) == 0
                             ? QStringLiteral("2001:db8:%1::%2").arg(rng.bounded(0x10000), 0, 16).arg(i, 0, 16)
                             : address(23 + rng.bounded(8));
            // Two connections in three carry a host name, drawn from the same 20 by 40 names the
            // rules use.
            if (rng.bounded(3) != 0)
                f.hostName = QStringLiteral("api%1.service%2.test").arg(rng.bounded(20)).arg(rng.bounded(40));
            // Two connections in three use port 443.
            f.port = rng.bounded(3) ? 443 : 1024 + rng.bounded(60000);
            f.proto = kinds[rng.bounded(4)];
            w.looks.append(f);
        }
        return w;
    }();
    return shared;
}

// Reports seconds per decision: the rate flag divides decisions times iterations by the elapsed
// time, and the invert flag turns that rate into its reciprocal.
void perDecision(benchmark::State& state, qsizetype decisions)
{
    state.counters["per_decision"] = benchmark::Counter(
        double(decisions), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The monitor's path: the rules are read once per change, then every
// connection of the look is decided against them.
void BM_DecideLookCompiled(benchmark::State& state)
{
    const Workload& w = workload();
    // The set is built before the loop, so only the decisions are timed.
    const RuleSet set(w.rules);
    int decided = 0;
    for (auto _ : state) {
        for (const ConnectionFacts& f : w.looks)
            decided += set.decide(f).has_value();
        benchmark::DoNotOptimize(decided);
    }
    perDecision(state, w.looks.size());
}
BENCHMARK(BM_DecideLookCompiled)->Unit(benchmark::kMicrosecond);

// The rule tester's path: one decision that reads the rules afresh.
void BM_DecideReadingRulesEachTime(benchmark::State& state)
{
    const Workload& w = workload();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RuleMatcher::decide(w.rules, w.looks[i]));
        // One connection per iteration, going round all 2,000 in turn.
        i = (i + 1) % w.looks.size();
    }
    perDecision(state, 1);
}
BENCHMARK(BM_DecideReadingRulesEachTime)->Unit(benchmark::kMicrosecond);

void BM_CompileRules(benchmark::State& state)
{
    const Workload& w = workload();
    for (auto _ : state)
        benchmark::DoNotOptimize(RuleSet(w.rules));
}
BENCHMARK(BM_CompileRules)->Unit(benchmark::kMicrosecond);

// A content filter's path over the same rules.
void BM_PolicyLookCompiled(benchmark::State& state)
{
    const Workload& w = workload();
    // Built once before the loop; each connection's protocol is passed as text.
    const CompiledPolicy policy(RuleMatcher::policy(w.rules));
    int dropped = 0;
    for (auto _ : state) {
        for (const ConnectionFacts& f : w.looks)
            dropped += policy.shouldDrop(f.appKey, std::nullopt, f.remoteIP, f.hostName, f.port,
                                         NetProtos::text(f.proto));
        benchmark::DoNotOptimize(dropped);
    }
    perDecision(state, w.looks.size());
}
BENCHMARK(BM_PolicyLookCompiled)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
