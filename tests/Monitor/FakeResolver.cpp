// No test may look up a real address: every monitor test resolves through
// this table.
#include "Capture/ReverseDNS.h"
#include "Shared/NetAddress.h"

#include <gtest/gtest.h>

namespace {

class NoRealLookups : public ::testing::Environment {
public:
    void SetUp() override
    {
        ReverseDNS::resolver = [](const IPAddress& address) -> std::optional<QString> {
            if (address.text().startsWith(QStringLiteral("23.")))
                return QStringLiteral("Edge.Example.NET.");
            return std::nullopt;
        };
    }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new NoRealLookups);

} // namespace
