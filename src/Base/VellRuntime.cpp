/*
 * One relaxed atomic flag: readable from any thread, with no ordering promised for other data.
 */
#include "Base/VellRuntime.h"

#include <atomic>

namespace VellRuntime {

namespace {
std::atomic<bool> testing{false};
}

bool isTesting()
{
    return testing.load(std::memory_order_relaxed);
}
void setTesting(bool on)
{
    testing.store(on, std::memory_order_relaxed);
}

} // namespace VellRuntime
