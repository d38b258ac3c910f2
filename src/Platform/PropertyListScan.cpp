#include "Platform/PropertyListScan.h"

#include "Platform/PropertyList.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace PropertyListScan {

using PropertyList::maxDepth;
using PropertyList::maxTextBytes;
using PropertyList::maxValues;

namespace {

// What a value expands to: values, bytes of text and data, and how many levels
// lie below it.
struct Extent {
    quint64 values = 0;
    quint64 text = 0;
    int height = 0;
    bool nul = false; // a UTF-16 text holding a NUL character
};

// A big-endian unsigned number of n bytes, as libplist reads one: of more than
// eight bytes only the last eight count.
quint64 bigEndian(const uchar* p, quint64 n)
{
    if (n > 8) {
        p += n - 8;
        n = 8;
    }
    quint64 v = 0;
    for (quint64 i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

enum : uchar {
    markerInteger = 0x10,
    markerData = 0x40,
    markerAscii = 0x50,
    markerUtf16 = 0x60,
    markerArray = 0xA0,
    markerSet = 0xC0,
    markerDict = 0xD0,
};

struct Binary {
    const uchar* data = nullptr;
    quint64 table = 0; // where the offset table starts; every object lies before it
    quint64 objects = 0;
    quint64 offsetSize = 0;
    quint64 refSize = 0;
    quint64 root = 0;
};

// The trailer, checked as libplist checks it: where it refuses, it reads nothing.
std::optional<Binary> trailer(QByteArrayView bytes)
{
    constexpr qsizetype headerSize = 8, trailerSize = 32;
    if (bytes.size() < headerSize + trailerSize)
        return std::nullopt;
    Binary b;
    b.data = reinterpret_cast<const uchar*>(bytes.data());
    const quint64 end = quint64(bytes.size() - trailerSize);
    const uchar* t = b.data + end;
    b.offsetSize = t[6];
    b.refSize = t[7];
    b.objects = bigEndian(t + 8, 8);
    b.root = bigEndian(t + 16, 8);
    b.table = bigEndian(t + 24, 8);
    if (b.objects == 0 || b.offsetSize == 0 || b.refSize == 0 || b.root >= b.objects)
        return std::nullopt;
    if (b.table < quint64(headerSize) || b.table >= end || b.objects > (end - b.table) / b.offsetSize)
        return std::nullopt;
    return b;
}

struct Object {
    uchar type = 0;
    quint64 size = 0; // bytes, characters, references or entries, by type
    quint64 body = 0; // where what follows the marker (and a longer size) starts
};

// The marker of the object at an index. None where libplist refuses the object
// whatever it holds: its offset or its longer size points out of range.
std::optional<Object> object(const Binary& b, quint64 index)
{
    const quint64 at = bigEndian(b.data + b.table + index * b.offsetSize, b.offsetSize);
    if (at >= b.table)
        return std::nullopt;
    Object o{uchar(b.data[at] & 0xF0), quint64(b.data[at] & 0x0F), at + 1};
    const bool sized = o.type == markerData || o.type == markerAscii || o.type == markerUtf16 ||
                       o.type == markerArray || o.type == markerSet || o.type == markerDict;
    if (sized && o.size == 0x0F) {
        // The size that does not fit the marker follows as an integer object.
        const uchar marker = b.data[o.body];
        if ((marker & 0xF0) != markerInteger)
            return std::nullopt;
        const quint64 n = quint64(1) << (marker & 0x0F);
        if (o.body + 1 + n > b.table)
            return std::nullopt;
        o.size = bigEndian(b.data + o.body + 1, n);
        o.body += 1 + n;
    }
    return o;
}

} // namespace

bool binaryWithinLimits(QByteArrayView bytes)
{
    const std::optional<Binary> b = trailer(bytes);
    if (!b)
        return false;

    // Each object is walked once; a later reference adds what it expanded to.
    // None marks an object on the current path: a reference to it is a cycle,
    // which libplist refuses.
    QHash<quint64, std::optional<Extent>> seen;
    struct Frame {
        quint64 index;
        quint64 body;
        quint64 refs;
        quint64 keys; // the references before this many are a dictionary's keys
        quint64 next;
        Extent extent;
    };
    std::vector<Frame> path;
    // What the document expands to so far: the finished values below every
    // open container and those containers themselves.
    quint64 values = 0, text = 0;

    const auto within = [&] { return values <= quint64(maxValues) && text <= quint64(maxTextBytes); };
    // Adds a finished value to the container that refers to it.
    const auto addToParent = [&](const Extent& child) {
        if (path.empty())
            return;
        Extent& parent = path.back().extent;
        parent.values += child.values;
        parent.text += child.text;
        parent.height = std::max(parent.height, child.height + 1);
    };
    // libplist reads a key with a NUL character, but then stops the program (an
    // assertion) when its dictionary is walked: such a file is refused.
    const auto enter = [&](quint64 index, bool key) {
        const int depth = int(path.size());
        if (const auto it = seen.constFind(index); it != seen.cend()) {
            if (!*it || depth + (*it)->height > maxDepth || (key && (*it)->nul))
                return false;
            values += (*it)->values;
            text += (*it)->text;
            addToParent(**it);
            return within();
        }
        if (depth > maxDepth)
            return false;
        const std::optional<Object> o = object(*b, index);
        if (!o)
            return false;
        const quint64 room = b->table - o->body;
        if (o->type == markerArray || o->type == markerSet || o->type == markerDict) {
            // libplist checks the count against the bytes left, and each reference as it reads it.
            if (o->size > room)
                return false;
            seen.insert(index, std::nullopt);
            const bool dict = o->type == markerDict;
            path.push_back({index, o->body, dict ? 2 * o->size : o->size, dict ? o->size : 0, 0, {1, 0, 0, false}});
            values += 1;
            return within();
        }
        Extent leaf{1, 0, 0, false};
        if (o->type == markerAscii || o->type == markerData) {
            if (o->size > room)
                return false;
            leaf.text = o->size;
        } else if (o->type == markerUtf16) {
            if (o->size > room / 2)
                return false;
            leaf.text = 2 * o->size;
            for (quint64 i = 0; i < o->size && !leaf.nul; ++i)
                leaf.nul = b->data[o->body + 2 * i] == 0 && b->data[o->body + 2 * i + 1] == 0;
        }
        seen.insert(index, leaf);
        if (key && leaf.nul)
            return false;
        values += leaf.values;
        text += leaf.text;
        addToParent(leaf);
        return within();
    };

    if (!enter(b->root, false))
        return false;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.refs) {
            const Extent extent = frame.extent;
            seen[frame.index] = extent;
            path.pop_back();
            addToParent(extent);
            continue;
        }
        const quint64 at = frame.body + frame.next * b->refSize;
        const bool key = frame.next < frame.keys;
        ++frame.next;
        if (at + b->refSize > b->table)
            return false;
        const quint64 child = bigEndian(b->data + at, b->refSize);
        if (child >= b->objects || !enter(child, key))
            return false;
    }
    return true;
}

} // namespace PropertyListScan
