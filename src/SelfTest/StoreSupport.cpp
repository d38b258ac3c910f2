#include "SelfTest/StoreSupport.h"

#include "Store/VellStore.h"

namespace VellSelfTest {

std::shared_ptr<VellStore> openStore(const QString& path)
{
    try {
        return std::make_shared<VellStore>(path);
    } catch (const VellError&) {
        return nullptr;
    }
}

} // namespace VellSelfTest
