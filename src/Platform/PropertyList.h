#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Reads property lists (XML or binary) into Qt values: a dictionary becomes a
// QVariantMap, an array a QVariantList, and scalars bool, qint64 (unsigned
// values above the signed range become quint64), double, QString, QByteArray
// (data) or QDateTime (dates, UTC). None when the bytes are not a property list.
namespace PropertyList {

std::optional<QVariant> parse(const QByteArray& bytes);
// None when the file is missing, unreadable, not a regular file (a named
// pipe, a folder, a device: refused without waiting), larger than maxBytes or
// not a property list.
std::optional<QVariant> readFile(const QString& path, qint64 maxBytes = 16 * 1024 * 1024);

} // namespace PropertyList
