/*
 * Sets up the kit at start-up by handing each argument to the module that keeps it.
 */
#include "Kit/Kit.h"

#include "Base/VellInfo.h"
#include "Kit/Help.h"
#include "Kit/KitHost.h"

namespace CRVNKit {

void install(const std::optional<QString>& appName, const QList<CRVNHelpTopic>& helpTopics,
             const QList<CRVNTheme>& extraThemes)
{
    // The fallback is the product name from VellInfo, so the lazy bundle lookup in appName never
    // runs after install.
    CRVNKitHost::setAppName(appName.value_or(VellInfo::appName));
    CRVNHelp::setTopics(helpTopics);
    CRVNThemes::registerThemes(extraThemes);
}

} // namespace CRVNKit
