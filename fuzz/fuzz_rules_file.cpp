// Feeds arbitrary bytes to the rules-file reader. Whatever it accepts must
// survive writing and reading again unchanged, and must be safe to validate
// and to match against.
#include "FuzzTarget.h"

#include "Shared/VellError.h"
#include "Store/RuleMatcher.h"
#include "Store/RulesFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    QList<Rule> rules;
    try {
        rules = RulesFile::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const VellError&) {
        return 0;
    }
    RulesFile::File file;
    file.exported = 0;
    file.rules = rules;
    const QByteArray written = RulesFile::encode(file);
    file.rules = RulesFile::decode(written);
    if (file.rules != rules || RulesFile::encode(file) != written)
        std::abort();

    for (Rule r : rules) {
        (void)r.summary();
        try {
            r.validate();
        } catch (const VellError&) {
        }
    }
    const RuleSet set(rules);
    for (const ConnectionFacts& f :
         {ConnectionFacts{"*", "203.0.113.5", "api.site.test", 443, NetProto::tcp},
          ConnectionFacts{"com.a", "2001:db8::1", std::nullopt, std::nullopt, NetProto::udp}}) {
        if (set.decide(f) != RuleMatcher::decide(rules, f))
            std::abort();
    }
    return 0;
}
