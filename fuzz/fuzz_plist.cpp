// Feeds arbitrary bytes to the property-list reader. A document may take no
// more than its limits allow (a file that multiplies itself stops the run by
// time or memory). For a binary document the walk that guards libplist must
// agree with libplist on what it builds: wherever the walk lets a document
// through, libplist reads exactly what the walk counted.
#include "FuzzTarget.h"

#include "Platform/PropertyList.h"
#include "Platform/PropertyListScan.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// What libplist built: values as the limits count them, and the depth.
struct Shape {
    qint64 values = 0;
    int depth = 0;
    bool known = true; // every value of a type the reader converts
};

Shape shape(plist_t root)
{
    Shape s;
    std::vector<std::pair<plist_t, int>> todo{{root, 0}};
    while (!todo.empty()) {
        const auto [node, depth] = todo.back();
        todo.pop_back();
        ++s.values;
        s.depth = std::max(s.depth, depth);
        switch (plist_get_node_type(node)) {
        case PLIST_ARRAY: {
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            for (plist_t item = nullptr; it;) {
                plist_array_next_item(node, it, &item);
                if (!item)
                    break;
                todo.push_back({item, depth + 1});
            }
            std::free(it);
            break;
        }
        case PLIST_DICT: {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (; it;) {
                plist_t item = nullptr;
                plist_dict_next_item(node, it, nullptr, &item);
                if (!item)
                    break;
                ++s.values;
                todo.push_back({item, depth + 1});
            }
            std::free(it);
            break;
        }
        case PLIST_BOOLEAN:
        case PLIST_UINT:
        case PLIST_REAL:
        case PLIST_STRING:
        case PLIST_KEY:
        case PLIST_DATA:
        case PLIST_DATE:
        case PLIST_UID: break;
        default: s.known = false;
        }
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QVariant> value = PropertyList::parse(bytes);
    if (!bytes.startsWith("bplist00"))
        return 0;
    const bool scanned = PropertyListScan::binaryWithinLimits(bytes);
    if (value && !scanned)
        std::abort();
    if (!scanned)
        return 0;
    plist_t root = nullptr;
    if (bytes.size() <= std::numeric_limits<uint32_t>::max())
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root) {
        if (value)
            std::abort();
        return 0;
    }
    std::unique_ptr<void, void (*)(plist_t)> guard(root, plist_free);
    const Shape s = shape(root);
    // Where the walk lets a document through, what libplist built is within
    // the limits, and the reader gives it whenever it knows every type.
    const bool within = s.values <= PropertyList::maxValues && s.depth <= PropertyList::maxDepth;
    if (!within || value.has_value() != s.known)
        std::abort();
    return 0;
}
