#pragma once

#include "Capture/NetModel.h"
#include "Capture/VellCommand.h"
#include "Platform/ToolPaths.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One look at the machine's sockets: the connection tool first, the file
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
using Runner = std::function<std::optional<VellCommand::Output>(const QString& path, const QStringList& args,
                                                                double timeout)>;

NetSnapshot snapshot(const Runner& run = VellCommand::run);

} // namespace ConnectionSource
