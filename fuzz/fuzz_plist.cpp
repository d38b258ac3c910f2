// Feeds arbitrary bytes to the property-list reader. A document may take no
// more than its limits allow (a file that multiplies itself stops the run by
// time or memory), and no more time than its size: run with inputs up to the
// 1 MiB an app's info dictionary is read up to and a time-out per input,
//   ASAN_OPTIONS=quarantine_size_mb=16 fuzz_plist -max_len=1048576 -timeout=2
//       -fork=2 -ignore_timeouts=1 <corpus> <seeds>
// Instrumented, the costliest 1 MiB input of linear cost takes about half a
// second, and a binary file asking for the most values a few tenths; with
// every core of the machine busy, such an input has passed 2 s about once in
// 100,000 runs, which -ignore_timeouts records without ending the run. Markup
// whose cost grew with the square of its size took 2 s at a quarter of a
// megabyte, and half a minute at 1 MiB. Qt's reader allocates and frees a
// block for each token: with the sanitizer's default quarantine each is new
// memory, and a 1 MiB input then takes seconds.
// For a binary document the walk that guards libplist must agree with
// libplist on what it builds: wherever the walk lets a document through,
// libplist reads exactly what the walk counted. For an XML document the check
// that guards Qt's reader must see the markup as Qt does: wherever it lets a
// document through, Qt meets no attribute and no declaration it refuses.
#include "FuzzTarget.h"

#include "Platform/PropertyList.h"
#include "Platform/PropertyListMarkup.h"
#include "Platform/PropertyListScan.h"

#include <QXmlStreamReader>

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

// Reads a document the markup check let through with Qt alone: an attribute
// but `version` on <plist>, a namespace or a declaration of the document's
// own means the check missed markup Qt saw. Like the reader, it stops past
// the deepest nesting read: deeper, Qt spends the most per byte.
void checkMarkupAsQtReadsIt(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::StartElement: {
            if (++depth > PropertyList::maxDepth + 2)
                return;
            const QXmlStreamAttributes attributes = xml.attributes();
            const bool version = attributes.size() == 1 && xml.name() == u"plist" &&
                                 attributes.front().qualifiedName() == u"version";
            if ((!attributes.isEmpty() && !version) || !xml.namespaceDeclarations().isEmpty())
                std::abort();
            break;
        }
        case QXmlStreamReader::DTD:
            if (!xml.entityDeclarations().isEmpty() || !xml.notationDeclarations().isEmpty() ||
                xml.text().contains(u'['))
                std::abort();
            break;
        default: break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QVariant> value = PropertyList::parse(bytes);
    if (!bytes.startsWith("bplist00")) {
        if (PropertyListMarkup::plain(bytes))
            checkMarkupAsQtReadsIt(bytes);
        return 0;
    }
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
