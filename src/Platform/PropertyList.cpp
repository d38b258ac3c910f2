#include "Platform/PropertyList.h"

#include "Platform/PropertyListScan.h"
#include "Platform/PropertyListXml.h"
#include "Platform/RegularFile.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace PropertyList {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr qint64 plistEpoch = 978307200;

// Whether an integer node was read from eight bytes or fewer, which a binary
// file holds as a signed number (-1 is eight bytes of 0xFF, as XML writes
// "-1"), and not from sixteen, which holds an unsigned one above the signed
// range. libplist 2.2 gives both as the same 64 bits through its only getter,
// but keeps the size each was read from and compares it with the value: a
// node equal to a new one, which it makes eight bytes long, was read from
// eight.
bool fromEightBytes(plist_t node, uint64_t value)
{
    const std::unique_ptr<void, void (*)(plist_t)> eight(plist_new_uint(value), plist_free);
    return plist_compare_node_value(node, eight.get()) != 0;
}

// `values` counts what has been converted: the scan refuses a binary document
// before libplist builds more, and this holds the same limit for whatever it
// built.
std::optional<QVariant> convert(plist_t node, int depth, qint64& values)
{
    if (!node || depth > maxDepth || ++values > maxValues)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return QVariant(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        if (u > uint64_t(std::numeric_limits<qint64>::max()) && !fromEightBytes(node, u))
            return QVariant(quint64(u));
        return QVariant(qint64(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return QVariant(d);
    }
    case PLIST_STRING: {
        // Read in place, up to a NUL character as the copying getter would: that
        // one stops the program (an assertion) when a text holds one.
        const char* s = plist_get_string_ptr(node, nullptr);
        return QVariant(s ? QString::fromUtf8(s) : QString());
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(node, &s);
        QString text = s ? QString::fromUtf8(s) : QString();
        std::free(s);
        return QVariant(text);
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        QByteArray bytes(d, qsizetype(len));
        std::free(d);
        return QVariant(bytes);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const qint64 ms = (plistEpoch + sec) * 1000 + usec / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    }
    case PLIST_ARRAY: {
        // Walked with an iterator: libplist finds a binary file's array items by
        // position from the first one, so taking each by index costs the square
        // of the array's length.
        QVariantList list;
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        if (!it)
            return QVariant(list);
        for (;;) {
            plist_t value = nullptr;
            plist_array_next_item(node, it, &value);
            if (!value)
                break;
            auto item = convert(value, depth + 1, values);
            if (!item) {
                std::free(it);
                return std::nullopt;
            }
            list.append(*item);
        }
        std::free(it);
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it)
            return QVariant(map);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            // The key is a value too, as the scans count it.
            auto item = ++values > maxValues ? std::nullopt : convert(value, depth + 1, values);
            const QString k = key ? QString::fromUtf8(key) : QString();
            std::free(key);
            if (!item) {
                std::free(it);
                return std::nullopt;
            }
            map.insert(k, *item);
        }
        std::free(it);
        return QVariant(map);
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return QVariant(quint64(u));
    }
    default: return std::nullopt;
    }
}

} // namespace

std::optional<QVariant> parse(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    // libplist reads every document that does not start as a binary one as
    // XML; such documents go to Qt's XML reader instead.
    if (!bytes.startsWith("bplist00"))
        return PropertyListXml::parse(bytes);
    if (!PropertyListScan::binaryWithinLimits(bytes))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    std::unique_ptr<void, void (*)(plist_t)> guard(root, plist_free);
    qint64 values = 0;
    return convert(root, 0, values);
}

std::optional<QVariant> readFile(const QString& path, qint64 maxBytes)
{
    // Only a regular file: a named pipe put where a preference file belongs
    // would hold its reader until someone wrote to it.
    QFile file;
    if (RegularFile::openForReading(file, path))
        return std::nullopt;
    if (file.size() > maxBytes)
        return std::nullopt;
    return parse(file.read(maxBytes + 1));
}

} // namespace PropertyList
