#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Reads property lists (XML or binary) into Qt values: a dictionary becomes a
// QVariantMap, an array a QVariantList, and scalars bool, qint64 (unsigned
// values above the signed range become quint64), double, QString, QByteArray
// (data) or QDateTime (dates, UTC). None when the bytes are not a property list.
// Binary documents are read by libplist once a walk of their bytes has shown
// them within the limits below; XML documents by Qt's XML reader once a pass
// over their bytes has shown their markup to be what property lists are
// written with, which Qt reads in time that grows with the bytes alone.
namespace PropertyList {

// What one document may ask of its reader, in either format. A binary file
// may refer to one object many times and every reference is read as a copy, so
// a few hundred bytes could otherwise ask for billions of values or gigabytes of
// text. The largest real info dictionaries and preference files hold a few
// thousand values and well under a megabyte of text: these are far above them,
// and small enough that reading up to them takes a fraction of a second and
// about ten megabytes, whatever the file.
//
// Values: every value read, each dictionary key counted as one.
inline constexpr qint64 maxValues = 64 * 1024;
// Bytes of text and data, each reference to a binary file's string or data
// counted again.
inline constexpr qint64 maxTextBytes = 4 * 1024 * 1024;
// Nesting: a value inside this many arrays or dictionaries is read, one level
// deeper is not.
inline constexpr int maxDepth = 256;

// None when the bytes are not a property list or ask for more than the limits above.
std::optional<QVariant> parse(const QByteArray& bytes);
// None when the file is missing, unreadable, not a regular file (a named
// pipe, a folder, a device: refused without waiting), larger than maxBytes or
// not a property list that parse() reads. Qt holds an XML file decoded whole
// while it reads it, and its longest text or comment more than once besides:
// for the moment of the read, up to about eight times the file's size.
std::optional<QVariant> readFile(const QString& path, qint64 maxBytes = 16 * 1024 * 1024);

} // namespace PropertyList
