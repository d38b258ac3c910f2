#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <ostream>
#include <utility>

// Texts in failure messages as text, not as bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Helpers shared by every test executable.
namespace TestSupport {

// Local noon of 2 July 2024 in the tests' time zone (Europe/Amsterdam,
// UTC+2 then), and the local midnight that starts that day.
inline constexpr double noon = 1719914400;
inline constexpr double midnight = 1719871200;

// Prepares the process before any Qt object exists: a time zone with daylight
// saving (so day keys and offsets are really exercised), and private
// configuration, data and runtime folders so no test touches the user's own
// files or meets a running copy of the program.
void prepareEnvironment();

// The source tree, for fixtures that live next to the product code.
QString sourcePath(const QString& relative);

// Reads a whole file; fails the current test when it cannot.
QByteArray readFile(const QString& path);
// A field of this process's status file, in KiB ("VmRSS" now, "VmHWM" at the
// peak); 0 where it cannot be read.
qint64 statusKiB(const QByteArray& field);

// Sets a hook, a switch, a preference, an environment variable or the wall
// clock for the life of a scope and puts the earlier state back however the
// scope ends, a failed ASSERT included.
class Scoped {
public:
    // Any variable, such as a replaceable hook.
    template <class T, class V>
    Scoped(T& variable, V&& value)
        : undo_([&variable, saved = std::exchange(variable, T(std::forward<V>(value)))]() mutable {
              variable = std::move(saved);
          })
    {
    }
    // A preference; an invalid QVariant removes the key for the scope.
    static Scoped pref(const QString& key, const QVariant& value);
    // An environment variable; none unsets it for the scope.
    static Scoped env(const char* name, const std::optional<QByteArray>& value);
    // The wall clock, fixed at `time` (move it with WallClock::advance).
    static Scoped clock(double time);
    // The process-wide testing switch.
    static Scoped testing(bool on);

    Scoped(Scoped&& other) noexcept : undo_(std::exchange(other.undo_, nullptr)) {}
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    Scoped& operator=(Scoped&&) = delete;
    ~Scoped()
    {
        if (undo_)
            undo_();
    }

private:
    explicit Scoped(std::function<void()> undo) : undo_(std::move(undo)) {}
    std::function<void()> undo_;
};

// Starts a private Xvfb of `screen` ("1600x1000x24") in `server` and
// answers its display (":5") once it is ready; empty when Xvfb is missing
// or did not start.
QString startXvfb(QProcess& server, const QString& screen);

// The environment variable set in a test run inside a private X server.
inline constexpr const char* xvfbChildFlag = "PM_XVFB_CHILD";
// Starts a private Xvfb of `screen` ("1600x1000x24") and runs the tests of
// this executable that match `filter` in a child process on it, with
// `xvfbChildFlag` set; fails the current test unless exactly one test ran
// and passed. Skips the current test when Xvfb is not installed.
void runInXvfb(const QString& filter, const QString& screen);

// A copy of a test binary that prints the lines a test waits for, each
// starting with `prefix` and a space, and all it printed so far.
struct PrintingChild {
    explicit PrintingChild(QByteArray linePrefix) : prefix(std::move(linePrefix)) {}

    // Reads what the child printed until it printed `line` or ended, at most
    // `millis`.
    bool printed(const QByteArray& line, int millis = 120000);

    QByteArray prefix;
    QProcess process;
    QByteArray output;
};

} // namespace TestSupport
