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
    int status = 0;  // the child's termination status
    QString text;    // its standard output, as UTF-8 (bad bytes become U+FFFD)
};

using AllowList = QMap<QString, QList<QStringList>>;

// Path -> accepted argument lists; built once for this platform.
const AllowList& readOnlyAllowList();

// True when the path is listed and one accepted argument list equals args
// element for element.
bool isReadOnly(const QString& path, const QStringList& args);

// Runs an allowed command line and waits for it. None when it was refused,
// failed to start, or outlived the time-out (the child is then sent SIGTERM).
std::optional<Output> run(const QString& path, const QStringList& args, double timeout = 10);

// The lines run ("path arg arg") or refused ("REFUSED path arg"), oldest first.
QStringList log();

namespace detail {
// The process core behind run(), without the allow list and the log. Only the
// runner's own tests call it, to drive the time-out and pipe handling with a
// shell; everything else goes through run().
std::optional<Output> execute(const QString& path, const QStringList& args, double timeout);
} // namespace detail

} // namespace VellCommand
