#pragma once

#include "Capture/AppIdentity.h"
#include "Platform/AppBundle.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// Turns a process or an executable into the app it belongs to: a program
// that runs from inside an application bundle counts as that application.
namespace AppResolver {

// A bundle's info dictionary that changed is read again no sooner than
// `rereadWait` seconds after its last read: any program can rewrite its own
// bundle's file at will, and one read of a file at the reader's budgets costs
// tens of milliseconds. While the file keeps changing (a look finds it changed
// before the wait is over), each wait is twice the one before, up to
// `longestRereadWait`; a change first found once the wait is over is read at
// once, and the waits start again from `rereadWait`.
inline constexpr double rereadWait = 60;
inline constexpr double longestRereadWait = 3600;

// Opens the bundle at a folder, its info dictionary read; replaceable so tests
// can count the reads. The default is AppBundle::open.
using BundleReader = std::function<std::optional<AppBundle>(const QString& bundlePath)>;
extern BundleReader readBundle;

// Cached per process key ("pid|name"); safe to call from any thread. The
// cache empties itself when it passes 5000 entries. A process whose
// executable lies inside a bundle is named from the bundle as below.
AppIdentity identify(qint32 pid, const QString& name);
// The app of a process whose executable the look found at `program`. For a
// program inside a bundle the app is kept per bundle, shared by all its
// programs and kept also once their processes have ended (up to 5000
// bundles): its info dictionary is looked at (one stat) on every call and read
// again once its file changed, as the waits above allow; meanwhile, and while
// it cannot be read, the app named before stays. Without a program, as
// identify(pid, name).
AppIdentity identify(qint32 pid, const QString& name, const QString& program);
// Not cached. An absent or empty path gives a "proc:" identity.
AppIdentity identify(const std::optional<QString>& path, const QString& fallbackName);

std::optional<QString> executablePath(qint32 pid);
// Whether a path lies in a part of the disk that belongs to the system.
bool isBuiltIn(const QString& path);
// The outermost ".app" bundle holding the path (or the path itself when it is one).
std::optional<QString> outermostApp(const QString& path);
// The app's icon is looked up beside the widgets: see Look/AppIcon.h.

} // namespace AppResolver
