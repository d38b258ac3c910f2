// Feeds arbitrary bytes to the reader of registry answers: it must never
// crash, and what it accepts must hold together.
#include "FuzzTarget.h"

#include "Capture/OwnerLookup.h"
#include "Shared/NetAddress.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto info = OwnerLookup::parse(bytes, QStringLiteral("rdap"), 0);
    if (!info)
        return 0;
    (void)info->summary();
    if (OwnerInfo::fromJson(info->toJson()) != info)
        std::abort();
    // A well-formed range holds both of its ends.
    const auto start = IPAddress::parse(info->start);
    const auto end = IPAddress::parse(info->end);
    if (start && end && start->isV4() == end->isV4() &&
        !std::lexicographical_compare(end->bytes().begin(), end->bytes().end(), start->bytes().begin(),
                                      start->bytes().end()) &&
        !(OwnerLookup::covers(*info, info->start) && OwnerLookup::covers(*info, info->end)))
        std::abort();
    return 0;
}
