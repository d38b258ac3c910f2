/*
 * Opens stores for the self-test groups, turning a VellError from the constructor into a null
 * pointer and, for a group's store, into one failed "store" check.
 */
#include "SelfTest/StoreSupport.h"

#include "SelfTest/PMTestRun.h"
#include "Store/VellStore.h"

#include <QDir>

namespace VellSelfTest {

std::shared_ptr<VellStore> openStore(const QString& path)
{
    try {
        return std::make_shared<VellStore>(path);
    } catch (const VellError&) {
        return nullptr;
    }
}

std::shared_ptr<VellStore> groupStore(PMTestRun& run, const QString& folder, const QString& name)
{
    auto store = openStore(QDir(folder).filePath(name));
    if (!store)
        run.check(false, QStringLiteral("store"));
    return store;
}

} // namespace VellSelfTest
