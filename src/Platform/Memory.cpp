/*
 * Trims glibc's heap through malloc_trim; elsewhere the call does nothing.
 */
#include "Platform/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Memory {

void giveBackFreePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace Memory
