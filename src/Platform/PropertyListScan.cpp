#include "Platform/PropertyListScan.h"

#include "Platform/PropertyList.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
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

namespace {

// libplist's XML reader's cursor, with its ways of skipping ahead. Each moves
// only forward, so a scan costs no more than the bytes.
struct Cursor {
    const char* pos;
    const char* end;

    void skipSpace()
    {
        while (pos < end && (*pos == ' ' || *pos == '\t' || *pos == '\r' || *pos == '\n'))
            ++pos;
    }
    void toChar(char c)
    {
        while (pos < end && *pos != c)
            ++pos;
    }
    // From the opening quote of a quoted run to its closing one (or the end).
    bool skipQuoted()
    {
        ++pos;
        toChar('"');
        return pos < end;
    }
    // To the first of `text`, or to end - n where it is checked by the caller.
    void toText(const char* text, qsizetype n, bool quotes)
    {
        while (pos < end - n) {
            if (std::memcmp(pos, text, size_t(n)) == 0)
                break;
            if (quotes && *pos == '"' && !skipQuoted())
                return;
            ++pos;
        }
    }
    bool at(const char* text, qsizetype n) const { return pos <= end - n && std::memcmp(pos, text, size_t(n)) == 0; }
    void toAnyOf(const char* chars, bool quotes)
    {
        while (pos < end) {
            if (quotes && *pos == '"' && !skipQuoted())
                return;
            if (std::strchr(chars, *pos) && *pos != '\0')
                return;
            ++pos;
        }
    }
    // The rest of a text element, through its closing tag: false where libplist
    // refuses it. Adds the length of its text (comments left out) to `text`.
    bool throughClose(const std::string& tag, bool skipLeadingSpace, quint64& text)
    {
        if (skipLeadingSpace)
            skipSpace();
        for (;;) {
            const char* p = pos;
            toChar('<');
            if (pos >= end)
                return false;
            const char* q = pos;
            ++pos;
            if (pos >= end)
                return false;
            if (*pos == '/') {
                text += quint64(q - p);
                break;
            }
            if (*pos != '!')
                return false;
            ++pos;
            if (pos >= end - 1)
                return false;
            if (pos[0] == '-' && pos[1] == '-') {
                text += quint64(q - p);
                pos += 2;
                toText("-->", 3, false);
                if (!at("-->", 3))
                    return false;
                pos += 3;
            } else if (pos[0] == '[') {
                ++pos;
                if (pos >= end - 8 || std::memcmp(pos, "CDATA[", 6) != 0)
                    return false;
                text += quint64(q - p);
                pos += 6;
                const char* start = pos;
                toText("]]>", 3, false);
                if (!at("]]>", 3))
                    return false;
                text += quint64(pos - start);
                pos += 3;
            } else {
                return false;
            }
        }
        ++pos;
        // The name compares as C strings do: it ends at a NUL byte.
        const qsizetype n = qsizetype(tag.size());
        if (pos >= end - n)
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            if (pos[i] != tag[size_t(i)])
                return false;
            if (tag[size_t(i)] == '\0')
                break;
        }
        pos += n;
        skipSpace();
        if (pos >= end || *pos != '>')
            return false;
        ++pos;
        return true;
    }
};

enum class Open : char { plist, dict, array };

const char* name(Open kind)
{
    switch (kind) {
    case Open::plist: return "plist";
    case Open::dict: return "dict";
    case Open::array: return "array";
    }
    return "";
}

} // namespace

bool xmlWithinLimits(QByteArrayView bytes)
{
    // libplist reads nothing shorter.
    if (bytes.size() < 8)
        return false;
    Cursor c{bytes.data(), bytes.data() + bytes.size()};
    // The elements open around the cursor, as libplist keeps them, and the
    // containers from the top value to the one new values go into (a top value
    // written empty, <dict/>, still takes the values after it).
    std::vector<Open> open;
    std::vector<Open> parents;
    bool top = false, content = false, key = false;
    quint64 values = 0, text = 0;

    while (c.pos < c.end) {
        c.skipSpace();
        if (c.pos >= c.end)
            break;
        if (*c.pos != '<')
            return false;
        ++c.pos;
        if (c.pos >= c.end)
            return false;
        if (*c.pos == '?') {
            c.toText("?>", 2, true);
            if (!c.at("?>", 2))
                return false;
            c.pos += 2;
            continue;
        }
        if (*c.pos == '!') {
            if (c.end - c.pos > 3 && c.at("!--", 3)) {
                c.pos += 3;
                c.toText("-->", 3, false);
                if (!c.at("-->", 3))
                    return false;
                c.pos += 3;
            } else if (c.end - c.pos > 8 && c.at("!DOCTYPE", 8)) {
                c.pos += 8;
                bool internalSubset = false;
                while (c.pos < c.end) {
                    c.toAnyOf(" \t\r\n[>", true);
                    if (c.pos >= c.end)
                        return false;
                    if (*c.pos == '[') {
                        internalSubset = true;
                        break;
                    }
                    if (*c.pos == '>') {
                        ++c.pos;
                        break;
                    }
                    c.skipSpace();
                }
                if (internalSubset) {
                    c.toText("]>", 2, true);
                    if (!c.at("]>", 2))
                        return false;
                    c.pos += 2;
                }
            } else {
                return false;
            }
            continue;
        }

        const char* p = c.pos;
        c.toAnyOf(" \r\n\t<>", false);
        if (c.pos >= c.end)
            return false;
        // libplist copies the name with strncpy: from a NUL byte on it is NULs.
        std::string tag(p, size_t(c.pos - p));
        if (const size_t nul = tag.find('\0'); nul != std::string::npos)
            std::fill(tag.begin() + qsizetype(nul), tag.end(), '\0');
        if (*c.pos != '>')
            c.toAnyOf("<>", true);
        if (c.pos >= c.end || *c.pos != '>')
            return false;
        bool empty = false;
        if (c.pos[-1] == '/') {
            if (const size_t slash = size_t(c.pos - p - 1); slash < tag.size())
                tag[slash] = '\0';
            empty = true;
        }
        ++c.pos;
        const char* tagName = tag.c_str();

        if (std::strcmp(tagName, "plist") == 0) {
            content = false;
            if (open.empty() && top)
                break; // a second document after the first: libplist stops at it
            if (empty)
                return false;
            open.push_back(Open::plist);
            continue;
        }
        if (std::strcmp(tagName, "/plist") == 0) {
            if (!content || open.empty() || open.back() != Open::plist)
                return false;
            open.pop_back();
            continue;
        }
        content = true;

        std::optional<Open> container;
        bool closing = false;
        if (std::strcmp(tagName, "dict") == 0) {
            container = Open::dict;
        } else if (std::strcmp(tagName, "array") == 0) {
            container = Open::array;
        } else if (std::strcmp(tagName, "integer") == 0 || std::strcmp(tagName, "real") == 0 ||
                   std::strcmp(tagName, "date") == 0 || std::strcmp(tagName, "true") == 0 ||
                   std::strcmp(tagName, "false") == 0) {
            quint64 unused = 0;
            if (!empty && !c.throughClose(tag, true, unused))
                return false;
        } else if (std::strcmp(tagName, "data") == 0) {
            if (!empty && !c.throughClose(tag, true, text))
                return false;
        } else if (std::strcmp(tagName, "string") == 0 || std::strcmp(tagName, "key") == 0) {
            if (!empty) {
                if (!c.throughClose(tag, false, text))
                    return false;
                // A key names the next value; anywhere else it is a string.
                if (tagName[0] == 'k' && !key && !parents.empty() && parents.back() == Open::dict) {
                    key = true;
                    continue;
                }
            }
        } else if (tagName[0] == '/') {
            closing = true;
        } else {
            return false;
        }

        if (closing) {
            if (open.empty() || std::strcmp(name(open.back()), tagName + 1) != 0)
                return false;
            open.pop_back();
            parents.pop_back();
            if (parents.empty())
                return true; // the top value is complete: libplist reads no further
        } else if (!top) {
            top = true;
            values = 1;
            if (!container)
                return text <= quint64(maxTextBytes); // a single value: libplist reads no further
            parents.push_back(*container);
            if (!empty)
                open.push_back(*container);
        } else {
            if (parents.back() == Open::dict) {
                if (!key)
                    return false;
                values += 2;
            } else {
                values += 1;
            }
            if (qsizetype(parents.size()) > maxDepth || values > quint64(maxValues) || text > quint64(maxTextBytes))
                return false;
            if (container && !empty) {
                open.push_back(*container);
                parents.push_back(*container);
            }
        }
        key = false;
    }
    return top && open.empty();
}

} // namespace PropertyListScan
