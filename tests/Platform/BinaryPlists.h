#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QVariant>

#include <cstring>
#include <utility>

// Writes binary property lists object by object, so a test can lay out what no
// ordinary writer makes: objects referred to many times, references back up
// the tree or past the table, offsets into the trailer.
namespace BinaryPlists {

class Writer {
public:
    // Bytes per object reference and per entry of the offset table (0: as
    // few as the file needs).
    explicit Writer(int refSize = 1, int offsetSize = 0) : refSize_(refSize), offsetSize_(offsetSize) {}

    int boolean(bool value) { return add(QByteArray(1, char(value ? 0x09 : 0x08))); }
    int integer(quint32 value)
    {
        QByteArray o(1, char(0x12));
        o.append(bigEndian(value, 4));
        return add(o);
    }
    int ascii(const QByteArray& text) { return add(counted(0x50, text.size()) + text); }
    int data(const QByteArray& bytes) { return add(counted(0x40, bytes.size()) + bytes); }
    // Big-endian UTF-16 code units, two bytes each.
    int utf16(const QByteArray& units) { return add(counted(0x60, units.size() / 2) + units); }
    int array(const QList<int>& items) { return add(counted(0xA0, items.size()) + refs(items)); }
    int dict(const QList<std::pair<int, int>>& entries)
    {
        QList<int> keys, values;
        for (const auto& [key, value] : entries) {
            keys.append(key);
            values.append(value);
        }
        return add(counted(0xD0, entries.size()) + refs(keys) + refs(values));
    }
    // Any object, as written; returns its index.
    int add(const QByteArray& object)
    {
        objects_.append(object);
        return int(objects_.size() - 1);
    }
    // Puts an object in place of one added earlier (to refer to a later one).
    void replace(int index, const QByteArray& object) { objects_[index] = object; }
    QByteArray arrayObject(const QList<int>& items) const { return counted(0xA0, items.size()) + refs(items); }
    int count() const { return int(objects_.size()); }

    // The file with `root` at its top. `offsetShift` moves the last object's
    // table entry that far, to point where no object is.
    QByteArray finish(int root, qint64 offsetShift = 0) const
    {
        QByteArray out("bplist00");
        QList<qint64> offsets;
        for (const QByteArray& object : objects_) {
            offsets.append(out.size());
            out.append(object);
        }
        offsets.last() += offsetShift;
        const qint64 table = out.size();
        int offsetSize = offsetSize_;
        if (offsetSize == 0)
            offsetSize = table <= 0xFF ? 1 : table <= 0xFFFF ? 2 : 4;
        for (const qint64 offset : offsets)
            out.append(bigEndian(quint64(offset), offsetSize));
        out.append(QByteArray(6, '\0'));
        out.append(char(offsetSize));
        out.append(char(refSize_));
        out.append(bigEndian(quint64(objects_.size()), 8));
        out.append(bigEndian(quint64(root), 8));
        out.append(bigEndian(quint64(table), 8));
        return out;
    }

    static QByteArray bigEndian(quint64 value, int bytes)
    {
        QByteArray out(bytes, '\0');
        for (int i = bytes - 1; i >= 0 && value; --i, value >>= 8)
            out[i] = char(value & 0xFF);
        return out;
    }

private:
    // A marker with its count: in the marker up to 14, else in the smallest
    // integer object after it.
    static QByteArray counted(int type, qsizetype n)
    {
        if (n < 15)
            return QByteArray(1, char(type | int(n)));
        const int power = n <= 0xFF ? 0 : n <= 0xFFFF ? 1 : n <= 0xFFFFFFFF ? 2 : 3;
        QByteArray o(1, char(type | 0x0F));
        o.append(char(0x10 | power));
        o.append(bigEndian(quint64(n), 1 << power));
        return o;
    }
    QByteArray refs(const QList<int>& items) const
    {
        QByteArray out;
        for (const int item : items)
            out.append(bigEndian(quint64(item), refSize_));
        return out;
    }

    int refSize_;
    int offsetSize_;
    QList<QByteArray> objects_;
};

// An info dictionary, as a program's bundle would carry one, whose "Payload" is
// an array that refers twice to the array below it, `levels` deep, over one
// value: 2^levels copies of that value, 2^(levels + 1) - 1 values in all, from
// a file of about 7 bytes per level.
inline QByteArray doublingInfo(int levels)
{
    Writer w;
    int below = w.boolean(true);
    for (int i = 0; i < levels; ++i)
        below = w.array({below, below});
    const int root = w.dict({{w.ascii("CFBundleIdentifier"), w.ascii("com.example.bomb")},
                             {w.ascii("CFBundleName"), w.ascii("Bomb")},
                             {w.ascii("Payload"), below}});
    return w.finish(root);
}

// An array with exactly `n` values in all (itself included) over one leaf,
// from a few hundred bytes: arrays (or dictionaries of two keys) that each
// refer twice to the one below stand for the powers of two.
inline int arrayOfValues(Writer& w, int leaf, qint64 n, bool dicts = false)
{
    QList<qint64> sizes{1};
    QList<int> blocks{leaf};
    const int a = dicts ? w.ascii("a") : 0, b = dicts ? w.ascii("b") : 0;
    const int overhead = dicts ? 3 : 1;
    while (2 * sizes.last() + overhead <= n - 1) {
        blocks.append(dicts ? w.dict({{a, blocks.last()}, {b, blocks.last()}})
                            : w.array({blocks.last(), blocks.last()}));
        sizes.append(2 * sizes.last() + overhead);
    }
    QList<int> items;
    for (qint64 left = n - 1; left > 0;) {
        qsizetype i = sizes.size() - 1;
        while (sizes[i] > left)
            --i;
        items.append(blocks[i]);
        left -= sizes[i];
    }
    return w.array(items);
}

// The same as a whole file, over `true`.
inline QByteArray withValues(qint64 n)
{
    Writer w(2);
    return w.finish(arrayOfValues(w, w.boolean(true), n));
}

namespace detail {

inline int write(Writer& w, QHash<QByteArray, int>& stored, const QVariant& value)
{
    QByteArray scalar;
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QList<std::pair<int, int>> entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append({write(w, stored, it.key()), write(w, stored, it.value())});
        return w.dict(entries);
    }
    case QMetaType::QVariantList: {
        QList<int> items;
        for (const QVariant& item : value.toList())
            items.append(write(w, stored, item));
        return w.array(items);
    }
    case QMetaType::Bool: scalar = QByteArray(1, char(value.toBool() ? 0x09 : 0x08)); break;
    case QMetaType::LongLong:
    case QMetaType::Int: scalar = QByteArray(1, char(0x13)) + Writer::bigEndian(quint64(value.toLongLong()), 8); break;
    case QMetaType::Double:
    case QMetaType::QDateTime: {
        const bool date = value.typeId() == QMetaType::QDateTime;
        const double d = date ? double(value.toDateTime().toMSecsSinceEpoch()) / 1000 - 978307200 : value.toDouble();
        quint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        scalar = QByteArray(1, char(date ? 0x33 : 0x23)) + Writer::bigEndian(bits, 8);
        break;
    }
    case QMetaType::QByteArray: return w.data(value.toByteArray());
    default: {
        const QString text = value.toString();
        QByteArray units;
        bool ascii = true;
        for (const QChar c : text) {
            ascii = ascii && c.unicode() < 0x80;
            units.append(Writer::bigEndian(c.unicode(), 2));
        }
        const QByteArray key = ascii ? 'a' + text.toLatin1() : 'u' + units;
        if (const auto it = stored.constFind(key); it != stored.cend())
            return *it;
        return stored[key] = ascii ? w.ascii(text.toLatin1()) : w.utf16(units);
    }
    }
    if (const auto it = stored.constFind('s' + scalar); it != stored.cend())
        return *it;
    return stored['s' + scalar] = w.add(scalar);
}

} // namespace detail

// The binary form of a value as a system writer lays it out: each distinct
// text, number and date stored once and referred to wherever it appears,
// references and offsets as narrow as the file allows.
inline QByteArray encode(const QVariant& value)
{
    for (const int refSize : {1, 2, 4}) {
        Writer w(refSize);
        QHash<QByteArray, int> stored;
        const int root = detail::write(w, stored, value);
        if (w.count() < (qint64(1) << (8 * refSize)))
            return w.finish(root);
    }
    return {};
}

} // namespace BinaryPlists
