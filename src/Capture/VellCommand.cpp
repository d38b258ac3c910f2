#include "Capture/VellCommand.h"

#include "Platform/Posix.h"
#include "Platform/ToolPaths.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VellCommand {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The only command lines that may ever start, fixed when the program is built.
struct AllowedLine {
    const char* path;
    std::array<const char*, 4> args; // unused slots stay null
};

constexpr AllowedLine kReadOnlyLines[] = {
    {ToolPaths::nettop, {"-L", "1", "-n", "-x"}},
    {ToolPaths::lsof, {"-nP", "-i", "-F", "pcftPnT"}},
    {ToolPaths::socketfilterfw, {"--getglobalstate"}},
    {ToolPaths::socketfilterfw, {"--getstealthmode"}},
    {ToolPaths::socketfilterfw, {"--getblockall"}},
    {ToolPaths::socketfilterfw, {"--getallowsigned"}},
    {ToolPaths::socketfilterfw, {"--listapps"}},
    {ToolPaths::fdesetup, {"status"}},
    {ToolPaths::spctl, {"--status"}},
    {ToolPaths::csrutil, {"status"}},
    {ToolPaths::launchctl, {"print-disabled", "system"}},
    {ToolPaths::cupsctl, {}},
};

constexpr qsizetype kLogLimit = 2000;
constexpr qsizetype kLogTrim = 500;

struct LogState {
    std::mutex lock;
    QStringList lines;
};

// Never destroyed: a look still running on another thread at exit may log.
LogState& logState()
{
    static auto* state = new LogState;
    return *state;
}

void note(const QString& line)
{
    LogState& s = logState();
    const std::lock_guard guard(s.lock);
    const bool full = s.lines.size() >= kLogLimit;
    s.lines.append(line);
    if (full)
        s.lines.remove(0, kLogTrim);
}

// Children abandoned at their time-out were sent SIGTERM; this thread waits
// for them so none is left behind as a zombie. It never blocks a caller and
// never signals harder: a child that ignores SIGTERM is only polled, less and
// less often, until it ends.
class Reaper {
public:
    void adopt(pid_t pid)
    {
        const std::lock_guard guard(lock_);
        pids_.push_back(pid);
        if (!started_) {
            std::thread([this] { loop(); }).detach();
            started_ = true;
        }
        pause_ = 5ms;
        wake_.notify_one();
    }

private:
    void loop()
    {
        std::unique_lock guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return !pids_.empty(); });
            std::erase_if(pids_, [](pid_t pid) {
                int status = 0;
                const pid_t r = waitpid(pid, &status, WNOHANG);
                return r == pid || (r < 0 && errno == ECHILD);
            });
            if (!pids_.empty()) {
                wake_.wait_for(guard, pause_);
                pause_ = std::min<std::chrono::milliseconds>(pause_ * 2, 1s);
            }
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<pid_t> pids_;
    std::chrono::milliseconds pause_ = 5ms;
    bool started_ = false;
};

Reaper& reaper()
{
    static auto* r = new Reaper; // lives as long as its detached thread
    return *r;
}

void abandon(pid_t pid)
{
    kill(pid, SIGTERM);
    reaper().adopt(pid);
}

int pollMillis(Clock::duration left)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return int(std::clamp<decltype(ms)>(ms, 0, 60'000));
}

Clock::time_point deadlineAfter(double seconds)
{
    // NaN, negative and absurdly long time-outs are folded into a sane range.
    const double s = seconds > 0 ? std::min(seconds, 365.0 * 24 * 3600) : 0.0;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

class SpawnSetup {
public:
    explicit SpawnSetup(int stdoutFd)
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The child starts with no blocked signals and the default action for
        // the two that matter here, whatever the calling thread has set up,
        // so the SIGTERM at a time-out really ends it.
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

std::atomic<qsizetype> limitInForce{detail::defaultOutputLimit};

enum class Read { complete, timedOut, tooLarge };

// Reads the pipe until every holder of its write end has closed it, until
// the deadline, or until more than `limit` bytes came.
Read readToEnd(int fd, Clock::time_point deadline, qsizetype limit, QByteArray& out)
{
    char buffer[64 * 1024];
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return Read::timedOut;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, pollMillis(left));
        if (ready < 0 && errno != EINTR)
            return Read::timedOut;
        if (ready <= 0)
            continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (out.size() + n > limit)
                return Read::tooLarge;
            out.append(buffer, n);
        } else if (n == 0) {
            return Read::complete;
        } else if (errno != EINTR && errno != EAGAIN) {
            return Read::timedOut;
        }
    }
}

enum class Exit { ended, timedOut, lost };

// The child has closed its output; its exit is waited for only until the
// same deadline, so a tool that closes stdout and lingers cannot hang a look.
Exit waitForExit(pid_t pid, Clock::time_point deadline, int& status)
{
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return Exit::ended;
        if (r < 0 && errno != EINTR)
            return Exit::lost; // reaped elsewhere: there is no status to report
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return Exit::timedOut;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
        pause = std::min<std::chrono::microseconds>(pause * 2, 10ms);
    }
}

int terminationStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return status;
}

} // namespace

const AllowList& readOnlyAllowList()
{
    static const AllowList list = [] {
        AllowList built;
        for (const AllowedLine& line : kReadOnlyLines) {
            QStringList args;
            for (const char* a : line.args) {
                if (a)
                    args.append(QString::fromUtf8(a));
            }
            built[QString::fromUtf8(line.path)].append(args);
        }
        return built;
    }();
    return list;
}

bool isReadOnly(const QString& path, const QStringList& args)
{
    const AllowList& list = readOnlyAllowList();
    const auto it = list.constFind(path);
    return it != list.constEnd() && it->contains(args);
}

std::optional<Output> run(const QString& path, const QStringList& args, double timeout)
{
    const QString line = (QStringList{path} + args).join(u' ');
    if (!isReadOnly(path, args)) {
        note(QStringLiteral("REFUSED ") + line);
        return std::nullopt;
    }
    note(line);
    detail::Ending ending = detail::Ending::finished;
    auto output = detail::execute(path, args, timeout, limitInForce, &ending);
    if (ending == detail::Ending::tooLarge)
        note(tooMuchOutputPrefix + line);
    return output;
}

QStringList log()
{
    LogState& s = logState();
    const std::lock_guard guard(s.lock);
    return s.lines;
}

namespace detail {

qsizetype setOutputLimit(qsizetype bytes)
{
    return limitInForce.exchange(bytes);
}

std::optional<Output> execute(const QString& path, const QStringList& args, double timeout, qsizetype limit,
                              Ending* ending)
{
    Ending ignored;
    Ending& end = ending ? *ending : ignored;
    end = Ending::notStarted;
    const QByteArray file = QFile::encodeName(path);
    QList<QByteArray> encoded;
    for (const QString& a : args)
        encoded.append(QFile::encodeName(a));
    std::vector<char*> argv{const_cast<char*>(file.constData())};
    for (const QByteArray& a : encoded)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);

    // Close-on-exec, so a child started at the same moment by another thread
    // cannot inherit this run's pipe and hold it open.
    int fds[2];
    if (!Posix::closeOnExecPipe(fds))
        return std::nullopt;

    pid_t pid = -1;
    int spawned;
    {
        SpawnSetup setup(fds[1]);
        spawned = posix_spawn(&pid, file.constData(), &setup.actions, &setup.attributes, argv.data(), environ);
    }
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    const auto deadline = deadlineAfter(timeout);

    QByteArray bytes;
    const Read read = readToEnd(fds[0], deadline, limit, bytes);
    close(fds[0]);
    if (read != Read::complete) {
        // Output past the limit is handled like a time-out: a tool gone
        // wild must not fill the memory or hold a look for seconds.
        end = read == Read::tooLarge ? Ending::tooLarge : Ending::timedOut;
        abandon(pid);
        return std::nullopt;
    }

    int status = 0;
    switch (waitForExit(pid, deadline, status)) {
    case Exit::ended: end = Ending::finished; return Output{terminationStatus(status), QString::fromUtf8(bytes)};
    case Exit::timedOut:
        end = Ending::timedOut;
        abandon(pid);
        return std::nullopt;
    case Exit::lost: break;
    }
    return std::nullopt;
}

} // namespace detail
} // namespace VellCommand
