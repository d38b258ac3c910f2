#include "Capture/VellCommand.h"

#include "Platform/Posix.h"
#include "Platform/ToolPaths.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VellCommand {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What a tool's group has between SIGTERM and SIGKILL to end on its own.
constexpr auto terminationGrace = 250ms;
// While a run waits for output it looks whether the tool itself has ended,
// so that a child left holding the output cannot hold the run: soon after
// the start, then less often, as most tools end by closing their output.
constexpr auto firstExitCheck = 20ms;
constexpr auto longestExitCheck = 160ms;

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

// Every tool runs as the leader of a process group of its own, so that what
// it starts ends with it. When a run is done with its tool, the group gets
// SIGTERM, then SIGKILL after a grace, and only then is the leader reaped:
// until that moment its pid, which is the group's id, cannot pass to another
// process, so a signal to the group reaches nothing else. One detached thread
// keeps that time and reaps; no caller ever waits for it.
class Groups {
public:
    // Starts a tool through `spawn` (true when it started), unless the
    // program is quitting. The spawn itself runs outside the lock; one that
    // was under way when endAll() began is ended as soon as it has started,
    // and endAll() waits for it too.
    std::optional<pid_t> start(const std::function<bool(pid_t&)>& spawn)
    {
        {
            const std::lock_guard guard(lock_);
            if (closing_)
                return std::nullopt;
            ++spawning_;
        }
        pid_t pid = -1;
        const bool started = spawn(pid);
        const std::lock_guard guard(lock_);
        --spawning_;
        if (started) {
            groups_.push_back({pid, std::nullopt, false});
            if (closing_)
                terminate(groups_.back(), Clock::now());
        }
        if (closing_)
            gone_.notify_all();
        return started ? std::optional<pid_t>(pid) : std::nullopt;
    }

    // The run is done with the tool, whatever became of it.
    void end(pid_t leader)
    {
        const std::lock_guard guard(lock_);
        const auto it = find(leader);
        if (it != groups_.end() && !it->killAt)
            terminate(*it, Clock::now());
    }

    // The leader was reaped by someone else: its pid may already be another
    // process's, so its group gets no signal any more.
    void forget(pid_t leader)
    {
        const std::lock_guard guard(lock_);
        const auto it = find(leader);
        if (it != groups_.end())
            groups_.erase(it);
    }

    // Ends every group, of tools still running too, and waits until their
    // leaders are reaped: the grace, then a little for SIGKILL to take
    // effect. No tool starts afterwards.
    void endAll()
    {
        std::unique_lock guard(lock_);
        closing_ = true;
        const auto began = Clock::now();
        for (Group& g : groups_) {
            if (!g.killAt)
                terminate(g, began);
        }
        // A leader held in the kernel (a hung device or file system) is not
        // waited for past that.
        for (;;) {
            if (groups_.empty() && spawning_ == 0)
                return;
            Clock::time_point until = began + 2s;
            for (const Group& g : groups_)
                until = std::max(until, g.killAt.value_or(began) + 2s);
            if (Clock::now() >= until)
                return;
            gone_.wait_until(guard, until);
        }
    }

private:
    struct Group {
        pid_t leader;
        std::optional<Clock::time_point> killAt; // none while its run still reads from it
        bool killed;
    };

    std::vector<Group>::iterator find(pid_t leader)
    {
        return std::find_if(groups_.begin(), groups_.end(), [leader](const Group& g) { return g.leader == leader; });
    }

    void terminate(Group& g, Clock::time_point now)
    {
        kill(-g.leader, SIGTERM);
        g.killAt = now + terminationGrace;
        if (!started_) {
            std::thread([this] { loop(); }).detach();
            started_ = true;
        }
        // The thread is woken only when it would not come in time anyway.
        if (!wakeAt_ || *g.killAt < *wakeAt_) {
            pause_ = 5ms;
            wake_.notify_one();
        }
    }

    void loop()
    {
        std::unique_lock guard(lock_);
        for (;;) {
            const auto now = Clock::now();
            std::optional<Clock::time_point> next;
            const auto until = [&next](Clock::time_point t) { next = next ? std::min(*next, t) : t; };
            bool reaping = false;
            const auto reaped = std::erase_if(groups_, [&](Group& g) {
                if (!g.killAt)
                    return false;
                if (!g.killed) {
                    if (now < *g.killAt) {
                        until(*g.killAt);
                        return false;
                    }
                    kill(-g.leader, SIGKILL);
                    g.killed = true;
                }
                int status = 0;
                const pid_t r = waitpid(g.leader, &status, WNOHANG);
                if (r == g.leader || (r < 0 && errno == ECHILD))
                    return true;
                reaping = true;
                return false;
            });
            if (reaped > 0)
                gone_.notify_all();
            // A leader that outlives SIGKILL (held in the kernel) is polled,
            // less and less often, until it ends.
            if (reaping) {
                until(now + pause_);
                pause_ = std::min<std::chrono::milliseconds>(pause_ * 2, 1s);
            }
            wakeAt_ = next;
            if (next)
                wake_.wait_until(guard, *next);
            else
                wake_.wait(guard);
            wakeAt_.reset();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable gone_;
    std::vector<Group> groups_;
    std::chrono::milliseconds pause_ = 5ms;
    std::optional<Clock::time_point> wakeAt_; // when the sleeping thread comes back by itself
    int spawning_ = 0;
    bool started_ = false;
    bool closing_ = false;
};

Groups& groups()
{
    static auto* g = new Groups; // lives as long as its detached thread
    return *g;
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
        // Out of the terminal's foreground group, a tool reading the
        // terminal would be stopped; it reads nothing.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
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
        // A group of its own (its id is the child's pid), so that whatever
        // the tool starts can be ended with it.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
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

// The tool's own process, the group's leader, as far as it can be known
// without reaping it.
struct Leader {
    enum class State { running, ended, lost };

    explicit Leader(pid_t leader) : pid(leader) {}

    pid_t pid;
    State state = State::running;
    int status = 0; // once ended: its exit status, or the signal that ended it

    void check()
    {
        if (state != State::running)
            return;
        for (;;) {
            siginfo_t info{};
            if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
                if (info.si_pid == pid) {
                    state = State::ended;
                    status = info.si_status;
                }
                return;
            }
            if (errno != EINTR) {
                state = State::lost; // reaped elsewhere: there is no status to report
                return;
            }
        }
    }
};

enum class Read { complete, toolEnded, timedOut, tooLarge };

// Appends what the pipe holds now. What comes later is not waited for: a
// child that keeps writing cannot hold the run either.
Read readWhatIsLeft(int fd, qsizetype limit, QByteArray& out)
{
    int held = 0;
    qsizetype left = ioctl(fd, FIONREAD, &held) == 0 ? held : limit - out.size() + 1;
    char buffer[64 * 1024];
    while (left > 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            break;
        const ssize_t n = read(fd, buffer, size_t(std::min<qsizetype>(qsizetype(sizeof buffer), left)));
        if (n > 0) {
            if (out.size() + n > limit)
                return Read::tooLarge;
            out.append(buffer, n);
            left -= n;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            break;
        }
    }
    return Read::toolEnded;
}

// Reads the pipe until every holder of its write end has closed it, until
// the tool itself has ended (then what it left in the pipe is read; a child
// still holding the pipe is not waited for), until the deadline, or until
// more than `limit` bytes came.
Read readToEnd(int fd, Leader& leader, Clock::time_point deadline, qsizetype limit, QByteArray& out)
{
    char buffer[64 * 1024];
    std::chrono::milliseconds checkEvery = firstExitCheck;
    auto nextCheck = Clock::now() + checkEvery;
    for (;;) {
        const auto now = Clock::now();
        const auto left = deadline - now;
        if (left <= Clock::duration::zero())
            return Read::timedOut;
        if (now >= nextCheck) {
            leader.check();
            if (leader.state != Leader::State::running)
                return readWhatIsLeft(fd, limit, out);
            checkEvery = std::min(checkEvery * 2, longestExitCheck);
            nextCheck = now + checkEvery;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, pollMillis(std::min<Clock::duration>(left, nextCheck - now)));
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

// The tool has closed its output; its exit is waited for only until the
// same deadline, so a tool that closes stdout and lingers cannot hang a look.
void waitForExit(Leader& leader, Clock::time_point deadline)
{
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        leader.check();
        if (leader.state != Leader::State::running)
            return;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
        pause = std::min<std::chrono::microseconds>(pause * 2, 10ms);
    }
}

// The run is done with the tool: its group is ended, unless the leader was
// reaped elsewhere and its group can no longer be told apart.
void release(const Leader& leader)
{
    if (leader.state == Leader::State::lost)
        groups().forget(leader.pid);
    else
        groups().end(leader.pid);
}

} // namespace

const AllowList& readOnlyAllowList()
{
    // Never destroyed, like the log: a thread still running a look or a
    // check while the process exits asks it after static objects have gone.
    static const AllowList* const list = [] {
        auto* built = new AllowList;
        for (const AllowedLine& line : kReadOnlyLines) {
            QStringList args;
            for (const char* a : line.args) {
                if (a)
                    args.append(QString::fromUtf8(a));
            }
            (*built)[QString::fromUtf8(line.path)].append(args);
        }
        return built;
    }();
    return *list;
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

void endAll()
{
    groups().endAll();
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

    // Tools still running when the program quits are ended with it.
    static std::once_flag atQuit;
    std::call_once(atQuit, [] { qAddPostRoutine(endAll); });
    const std::optional<pid_t> pid = groups().start([&](pid_t& child) {
        SpawnSetup setup(fds[1]);
        return posix_spawn(&child, file.constData(), &setup.actions, &setup.attributes, argv.data(), environ) == 0;
    });
    close(fds[1]);
    if (!pid) {
        close(fds[0]);
        return std::nullopt;
    }
    const auto deadline = deadlineAfter(timeout);

    Leader leader(*pid);
    QByteArray bytes;
    const Read read = readToEnd(fds[0], leader, deadline, limit, bytes);
    close(fds[0]);
    if (read == Read::complete)
        waitForExit(leader, deadline);
    release(leader);
    if (read == Read::tooLarge || read == Read::timedOut) {
        // Output past the limit is handled like a time-out: a tool gone
        // wild must not fill the memory or hold a look for seconds.
        end = read == Read::tooLarge ? Ending::tooLarge : Ending::timedOut;
        return std::nullopt;
    }
    switch (leader.state) {
    case Leader::State::ended: end = Ending::finished; return Output{leader.status, QString::fromUtf8(bytes)};
    case Leader::State::running: end = Ending::timedOut; return std::nullopt;
    case Leader::State::lost: break;
    }
    return std::nullopt;
}

} // namespace detail
} // namespace VellCommand
