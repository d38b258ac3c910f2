// Feeds arbitrary bytes to the filter policy reader. An accepted policy must
// write and read back unchanged, and deciding flows with it must not fail.
#include "FuzzTarget.h"

#include "Shared/FilterPolicy.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    FilterPolicy policy;
    try {
        policy = FilterPolicy::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const PolicyReadError&) {
        return 0;
    }
    const QByteArray written = policy.encoded();
    const FilterPolicy again = FilterPolicy::decode(written);
    if (again != policy || again.encoded() != written)
        std::abort();

    const CompiledPolicy compiled(policy);
    const bool a = compiled.shouldDrop("com.a", QStringLiteral("/usr/bin/a"), "203.0.113.5", QStringLiteral("x.test"),
                                       443, "tcp");
    const bool b = policy.shouldDrop("com.a", QStringLiteral("/usr/bin/a"), "203.0.113.5", QStringLiteral("x.test"),
                                     443, "tcp");
    if (a != b)
        std::abort();
    (void)compiled.shouldDrop("", std::nullopt, "::1", std::nullopt, std::nullopt, "quic");
    return 0;
}
