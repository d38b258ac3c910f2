#pragma once

#include <QString>

#include <optional>

class QFile;

// Files the user names, or that sit where the program keeps its own, are
// read only when they are regular files: opening a named pipe for reading
// blocks until some other program writes to it, and a device may never end.
namespace RegularFile {

// Opens `path` for reading when it is a regular file (links followed),
// without ever blocking. None on success; otherwise the reason, for a
// message ("it is not a regular file", or the system's error text).
std::optional<QString> openForReading(QFile& file, const QString& path);

// True when nothing is at `path` or a regular file is (links followed).
bool absentOrRegular(const QString& path);

} // namespace RegularFile
