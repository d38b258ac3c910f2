#include "Platform/ProcessPath.h"

#include <QFile>

#ifdef Q_OS_MACOS
#include <libproc.h>
#else
#include <unistd.h>
#endif

#include <array>

namespace ProcessPath {

namespace {
constexpr std::size_t bufferSize = 4096;
}

std::optional<QString> executable(qint32 pid)
{
    if (pid < 1)
        return std::nullopt;
    std::array<char, bufferSize> buffer{};
#ifdef Q_OS_MACOS
    if (proc_pidpath(pid, buffer.data(), uint32_t(buffer.size())) < 1)
        return std::nullopt;
    return QFile::decodeName(buffer.data());
#else
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t n = ::readlink(link.constData(), buffer.data(), buffer.size());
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
#endif
}

} // namespace ProcessPath
