#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Where a running process's executable lives: libproc on macOS,
// /proc/<pid>/exe on Linux.
namespace ProcessPath {

// The full path, or none when the process is gone, has no executable file
// (a kernel thread) or may not be inspected. No system call for an id below 1.
std::optional<QString> executable(qint32 pid);

// The program a process table's "exe" link names, read as `executable` reads
// /proc/<pid>/exe: `link` is relative to the folder `dirFd` (or a full path
// with AT_FDCWD). None when the link cannot be read.
std::optional<QString> executableLink(int dirFd, const char* link);

} // namespace ProcessPath
