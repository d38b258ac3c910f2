#include "SelfTest/VellSnapshot.h"

#include "SelfTest/CommandLine.h"

#include <cstdio>

namespace VellSnapshot {

std::optional<int> handle(const QStringList& arguments)
{
    if (!CommandLine::value(arguments, option))
        return std::nullopt;
    // The screens are not part of this build yet; say so rather than write
    // no pictures and report success.
    std::fputs("CRVN Portmoor: the picture mode is not available in this build yet.\n", stderr);
    return 1;
}

} // namespace VellSnapshot
