#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The one place that starts a system tool and reads its output. Only a fixed
// list of read-only command lines may start; every line run or refused is
// kept in a small in-memory log. A run blocks its caller, so the application
// never calls it on the main thread.
namespace VellCommand {

struct Output {
    int status = 0; // the child's termination status
    QString text;   // its standard output, as UTF-8 (bad bytes become U+FFFD)
};

using AllowList = QMap<QString, QList<QStringList>>;

// Path -> accepted argument lists; built once for this platform.
const AllowList& readOnlyAllowList();

// True when the path is listed and one accepted argument list equals args
// element for element.
bool isReadOnly(const QString& path, const QStringList& args);

// Runs an allowed command line and waits for it. None when it was refused,
// failed to start, outlived the time-out, or printed more than the output
// limit. The tool runs in a process group of its own; once it has ended (what
// it printed until then counts, a child of it still holding the output is not
// waited for), or at the time-out or the limit, the whole group is sent
// SIGTERM, and SIGKILL a moment later, without the caller waiting for it.
std::optional<Output> run(const QString& path, const QStringList& args, double timeout = 10);

// Ends every tool still running and every group not yet ended, and waits
// (a fraction of a second) until they are gone; no tool starts afterwards.
// Runs by itself as the application object is destroyed.
void endAll();

// The lines run ("path arg arg") or refused ("REFUSED path arg"), oldest
// first; a run stopped for printing too much adds a note, "TOO MUCH OUTPUT
// path arg", after its own line.
QStringList log();
inline const QString tooMuchOutputPrefix = QStringLiteral("TOO MUCH OUTPUT ");

namespace detail {
// Far beyond what the tools print on a busy machine (a few hundred bytes a
// socket), and small enough that one look stays cheap in memory.
inline constexpr qsizetype defaultOutputLimit = 8 * 1024 * 1024;

enum class Ending { finished, notStarted, timedOut, tooLarge };

// The process core behind run(), without the allow list and the log. Only the
// runner's own tests call it, to drive the time-out and pipe handling with a
// shell; everything else goes through run().
std::optional<Output> execute(const QString& path, const QStringList& args, double timeout,
                              qsizetype limit = defaultOutputLimit, Ending* ending = nullptr);
// The limit run() applies from now on; answers the one before. For tests.
qsizetype setOutputLimit(qsizetype bytes);
} // namespace detail

} // namespace VellCommand
