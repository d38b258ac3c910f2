/*
 * Hides the differences between macOS and Linux in a few POSIX calls behind one set of functions,
 * with each platform's path chosen at compile time.
 */
#include "Platform/Posix.h"

#include <QtGlobal>

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>
#ifdef Q_OS_MACOS
#include <xlocale.h>
#endif

namespace Posix {

bool closeOnExecPipe(int fds[2])
{
#ifdef Q_OS_MACOS
    // No pipe2 here: the flags follow at once, leaving only a tiny window.
    if (pipe(fds) != 0)
        return false;
    for (int i = 0; i < 2; ++i)
        fcntl(fds[i], F_SETFD, FD_CLOEXEC);
    return true;
#else
    return pipe2(fds, O_CLOEXEC) == 0;
#endif
}

void setAddressLength(sockaddr_storage& storage, socklen_t length)
{
#ifdef Q_OS_MACOS
    storage.ss_len = uint8_t(length);
#else
    Q_UNUSED(storage);
    Q_UNUSED(length);
#endif
}

bool isCNumber(const QByteArray& text)
{
    // Made once and kept for the process, so parsing ignores whatever locale the process has set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (text.isEmpty() || text.contains('\0'))
        return false;
    char* end = nullptr;
    strtod_l(text.constData(), &end, cLocale);
    // Refuses text whose number stops early, such as "-5 ", which ends before the space.
    return end != text.constData() && end == text.constData() + text.size();
}

} // namespace Posix
