#include "Platform/SocketTable.h"

namespace SocketTable {

Look read()
{
    Look look;
    look.failure = QStringLiteral("the kernel socket reader is not available on this system");
    return look;
}

} // namespace SocketTable
