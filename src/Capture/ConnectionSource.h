#pragma once

#include "Capture/NetModel.h"
#include "Capture/VellCommand.h"
#include "Platform/SocketTable.h"
#include "Platform/ToolPaths.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One look at the machine's sockets: the platform's own source first (the
// connection tool on macOS, the kernel's socket table elsewhere), the file
// lister as the fallback, and an empty look with a note when both fail.
// Blocks for up to both tools' time-outs, so the application calls it off the
// main thread.
namespace ConnectionSource {

inline const QString nettopPath = QString::fromUtf8(ToolPaths::nettop);
inline const QStringList nettopArgs{QStringLiteral("-L"), QStringLiteral("1"), QStringLiteral("-n"),
                                    QStringLiteral("-x")};
inline const QString lsofPath = QString::fromUtf8(ToolPaths::lsof);
inline const QStringList lsofArgs{QStringLiteral("-nP"), QStringLiteral("-i"), QStringLiteral("-F"),
                                  QStringLiteral("pcftPnT")};

inline constexpr double nettopTimeout = 8;
inline constexpr double lsofTimeout = 10;

// How a command line is run; the runner by default, canned outputs in tests.
using Runner =
    std::function<std::optional<VellCommand::Output>(const QString& path, const QStringList& args, double timeout)>;
// How the kernel's socket table is read; the reader by default, canned or
// failed looks in tests.
using SocketReader = std::function<SocketTable::Look()>;

// The platform's look.
NetSnapshot snapshot(const Runner& run = VellCommand::run, const SocketReader& read = SocketTable::read);

// The two ways to it, each usable on any system: the connection tool, else
// the file lister (macOS); the kernel's socket table, else the file lister
// (elsewhere).
NetSnapshot fromNettop(const Runner& run);
NetSnapshot fromSocketTable(const SocketReader& read, const Runner& run);

} // namespace ConnectionSource
