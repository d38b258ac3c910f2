#pragma once

#include "Capture/AppIdentity.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// Turns a process or an executable into the app it belongs to: a program
// that runs from inside an application bundle counts as that application.
namespace AppResolver {

// Cached per process key ("pid|name"); safe to call from any thread. The
// cache empties itself when it passes 5000 entries.
AppIdentity identify(qint32 pid, const QString& name);
// The app of a process whose executable the look found at `program`:
// cached per program path, so it stays the app of that program also once the
// process has ended. For a program inside a bundle, the bundle's info
// dictionary is read again once its file changed; while it cannot be read,
// the app named before stays. Without a program, as identify(pid, name).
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
