// Feeds arbitrary text to the address and range readers and checks what any
// accepted value must satisfy.
#include "FuzzTarget.h"

#include "Shared/NetAddress.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkAddress(const IPAddress& a)
{
    const auto b = a.bytes();
    check(b.size() == 4 || b.size() == 16);
    check(a.isV4() == (b.size() == 4));
    if (b.size() == 16) {
        bool mapped = b[10] == 0xff && b[11] == 0xff;
        for (int i = 0; i < 10; ++i)
            mapped = mapped && b[i] == 0;
        check(!mapped);
    }
    const auto again = IPAddress::parse(a.text());
    check(again && *again == a && qHash(*again) == qHash(a));
    (void)AddressKinds::label(a.kind());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // Once as UTF-8 (what files and tools give) and once byte for byte, so
    // that NULs and stray high bytes reach the readers unchanged.
    const QString texts[] = {QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)),
                             QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size))};
    for (const QString& text : texts) {
        if (const auto a = IPAddress::parse(text)) {
            checkAddress(*a);
            // Whatever is read stands before any zone suffix, with no NUL or
            // line break in it.
            const QString address = text.left(text.indexOf(u'%'));
            check(!address.contains(QChar(0)) && !address.contains(u'\n'));
        }
        if (const auto n = IPNetwork::parse(text)) {
            checkAddress(n->base());
            check(n->prefix() >= 0 && n->prefix() <= int(n->base().bytes().size()) * 8);
            check(text.count(u'/') == 1);
            check(n->contains(n->base()));
        }
    }
    return 0;
}
