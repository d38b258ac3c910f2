#include "Platform/ProcessPath.h"

#include <QFile>

#ifdef Q_OS_MACOS
#include <libproc.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace ProcessPath {

namespace {
constexpr std::size_t bufferSize = 4096;
}

std::optional<QString> executable(qint32 pid)
{
    if (pid < 1)
        return std::nullopt;
#ifdef Q_OS_MACOS
    std::array<char, bufferSize> buffer{};
    if (proc_pidpath(pid, buffer.data(), uint32_t(buffer.size())) < 1)
        return std::nullopt;
    return QFile::decodeName(buffer.data());
#else
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    return executableLink(AT_FDCWD, link.constData());
#endif
}

std::optional<QString> executableLink(int dirFd, const char* link)
{
    std::array<char, bufferSize> buffer;
    const ssize_t n = ::readlinkat(dirFd, link, buffer.data(), buffer.size());
    // A link that fills the buffer may have been cut short: no path beats a wrong one.
    if (n < 1 || std::size_t(n) >= buffer.size())
        return std::nullopt;
    QByteArray path(buffer.data(), n);
    // A program whose file was replaced (an update) still runs the old one;
    // the kernel marks it, but it is the same program at the same place.
    static const QByteArray deletedMark = " (deleted)";
    if (path.endsWith(deletedMark))
        path.chop(deletedMark.size());
    return QFile::decodeName(path);
}

} // namespace ProcessPath
