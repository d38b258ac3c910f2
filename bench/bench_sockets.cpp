// The CPU time of one look at the machine's sockets: the kernel socket
// reader against the file lister (`lsof -nP -i -F pcftPnT`, the fallback),
// in the same run, with 300 and 3,000 open TCP sockets held by this process
// (a loopback listener and connected pairs).
//
// BM_SocketLookAfterCloses: beside 3,000 open sockets, 1,000 more that a look
// saw are closed; the CPU of the next look, with the notice thread's work on
// their 1,000 notices, against one lsof run over the same 3,000 sockets
// (counters closes_ms, lsof_ms, lsof_per_look; the goal is at least 5).
//
// The benchmark's own time is the reader's steady look (the owner map warm).
// Counters: cold_ms, the first look with an empty owner map; lsof_ms, the
// file lister's CPU per run (its children's user and system time); warm_ms,
// the reader's CPU per steady look measured the same way; lsof_per_reader,
// how many reader looks one lsof run costs (the goal is at least 10); and
// what the last look read: sockets listed, owner stats read, processes
// listed and scanned, links read.
#include "Platform/SocketOwners.h"
#include "Platform/SocketTable.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <vector>

extern char** environ;

namespace {

double cpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double childrenMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Open TCP sockets held by this process: a listener and connected pairs.
class Sockets {
public:
    explicit Sockets(int count, int listener = -1)
    {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (listener < 0) {
            listener = add(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 4096) != 0)
                return;
        }
        listener_ = listener;
        if (::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            return;
        for (int i = 0; i < count / 2; ++i) {
            const int client = add(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
                return;
            if (add(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) < 0)
                return;
        }
        ok_ = true;
    }
    ~Sockets()
    {
        // Closed with a reset, so that no closed connections linger in the
        // kernel's table (time-wait) and weigh on the next run's looks.
        const linger reset{1, 0};
        for (const int fd : fds_) {
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
        }
    }
    Sockets(const Sockets&) = delete;
    Sockets& operator=(const Sockets&) = delete;
    bool ok() const { return ok_; }
    int listener() const { return listener_; }

private:
    int add(int fd)
    {
        if (fd >= 0)
            fds_.push_back(fd);
        return fd;
    }
    std::vector<int> fds_;
    int listener_ = -1;
    bool ok_ = false;
};

// One run of the file lister, its output thrown away; false when it could
// not run.
bool runLsof()
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("lsof"), const_cast<char*>("-nP"),     const_cast<char*>("-i"),
                    const_cast<char*>("-F"),   const_cast<char*>("pcftPnT"), nullptr};
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, "/usr/bin/lsof", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status);
}

void BM_SocketLook(benchmark::State& state)
{
    const Sockets sockets(int(state.range(0)));
    if (!sockets.ok()) {
        state.SkipWithError("could not open the sockets (raise the open-file limit)");
        return;
    }
    SocketOwners::shared().forget();
    double before = cpuMs();
    SocketTable::Look look = SocketTable::read();
    const double cold = cpuMs() - before;
    if (!look.ok) {
        state.SkipWithError(look.failure.toStdString().c_str());
        return;
    }

    constexpr int lsofRuns = 5;
    before = childrenMs();
    for (int i = 0; i < lsofRuns; ++i) {
        if (!runLsof()) {
            state.SkipWithError("lsof could not run");
            return;
        }
    }
    const double lsof = (childrenMs() - before) / lsofRuns;

    constexpr int warmLooks = 50;
    before = cpuMs();
    for (int i = 0; i < warmLooks; ++i)
        look = SocketTable::read();
    const double warm = (cpuMs() - before) / warmLooks;

    for (auto _ : state) {
        look = SocketTable::read();
        benchmark::DoNotOptimize(look.sockets.size());
    }

    const SocketOwners::Counters& read = SocketOwners::shared().counters();
    state.counters["cold_ms"] = cold;
    state.counters["lsof_ms"] = lsof;
    state.counters["warm_ms"] = warm;
    state.counters["lsof_per_reader"] = warm > 0 ? lsof / warm : 0;
    state.counters["sockets"] = double(look.sockets.size());
    state.counters["stats_read"] = read.statsRead;
    state.counters["procs_listed"] = read.processesListed;
    state.counters["procs_scanned"] = read.processesScanned;
    state.counters["links_read"] = read.linksRead;
}
BENCHMARK(BM_SocketLook)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_SocketLookAfterCloses(benchmark::State& state)
{
    const Sockets open(3000);
    if (!open.ok()) {
        state.SkipWithError("could not open the sockets (raise the open-file limit)");
        return;
    }
    SocketTable::Look look = SocketTable::read();
    if (!look.ok) {
        state.SkipWithError(look.failure.toStdString().c_str());
        return;
    }
    constexpr int lsofRuns = 5;
    double before = childrenMs();
    for (int i = 0; i < lsofRuns; ++i) {
        if (!runLsof()) {
            state.SkipWithError("lsof could not run");
            return;
        }
    }
    const double lsof = (childrenMs() - before) / lsofRuns;

    double total = 0;
    qsizetype closed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // Seen held by one look, then closed as the block ends.
            const Sockets closing(1000, open.listener());
            look = SocketTable::read();
        }
        // Time for the kernel to announce them; the thread's work on the
        // notices is measured with the look.
        before = cpuMs();
        ::usleep(200000);
        state.ResumeTiming();
        look = SocketTable::read();
        const double spent = cpuMs() - before;
        total += spent;
        closed = look.closed.size();
        state.SetIterationTime(spent / 1e3);
    }
    const double perLook = total / double(state.iterations());
    state.counters["closes_ms"] = perLook;
    state.counters["lsof_ms"] = lsof;
    state.counters["lsof_per_look"] = perLook > 0 ? lsof / perLook : 0;
    state.counters["closed"] = double(closed);
}
BENCHMARK(BM_SocketLookAfterCloses)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
