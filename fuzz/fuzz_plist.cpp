// Feeds arbitrary bytes to the property-list reader. A document may take no
// more than its limits allow (a file that multiplies itself stops the run by
// time or memory), and the reader's walks of the bytes must agree with
// libplist on what it builds: checked against libplist itself wherever
// reading with it alone is safe, an XML document too short to nest deeply
// enough to harm it, and any document the walks let through.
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
    const bool xml = !bytes.startsWith("bplist00");
    const bool scanned = xml ? PropertyListScan::xmlWithinLimits(bytes) : PropertyListScan::binaryWithinLimits(bytes);
    if (value && !scanned)
        std::abort();
    // 64 KiB of XML nests at most about 9,000 levels: libplist frees that
    // without running out of stack.
    if (!scanned && !(xml && bytes.size() <= 64 * 1024))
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
    // Where libplist reads a document, the walks let it through exactly when
    // what libplist built is within the limits, and then the reader gives it.
    const bool within = s.values <= PropertyList::maxValues && s.depth <= PropertyList::maxDepth;
    if (scanned != within || value.has_value() != (within && s.known))
        std::abort();
    return 0;
}
