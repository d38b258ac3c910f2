#include "SelfTest/VellSelfTest.h"

#include <cstdio>

namespace VellSelfTest {

int run()
{
    // The groups of checks are not part of this build yet; say so rather
    // than report a pass.
    std::fputs("CRVN Portmoor: the self-test is not available in this build yet.\n", stderr);
    return 1;
}

} // namespace VellSelfTest
