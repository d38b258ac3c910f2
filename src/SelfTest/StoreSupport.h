#pragma once

#include "Shared/VellError.h"

#include <QString>

#include <memory>
#include <optional>

class VellStore;
class PMTestRun;

// What the groups that work on their own databases share.
namespace VellSelfTest {

// Opens (creating) the store at `path`; none when it cannot be opened.
std::shared_ptr<VellStore> openStore(const QString& path);
// Opens (creating) a group's store `name` in `folder`; when it cannot be
// opened, records the failed check "store" (the group can check nothing
// without it) and answers none.
std::shared_ptr<VellStore> groupStore(PMTestRun& run, const QString& folder, const QString& name);

// Runs a fixture write whose failure the checks after it show anyway.
template <typename Write>
void tryWrite(Write&& write)
{
    try {
        write();
    } catch (const VellError&) {
    }
}

// The start of the period every query of "all time" reads from: 0001-01-01.
inline constexpr double distantPast = -62'135'596'800.0;

} // namespace VellSelfTest
