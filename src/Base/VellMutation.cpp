/*
 * A process-wide name set, created on first use, that on() never consults.
 */
#include "Base/VellMutation.h"

namespace VellMutation {

QSet<QString>& active()
{
    static QSet<QString> names;
    return names;
}

bool on(const QString&)
{
    return false;
}

} // namespace VellMutation
