#pragma once

#include <QByteArrayView>

// Decides, before Qt's XML reader sees a document, whether its markup is of
// the kinds a property list is written with. Qt compares each attribute of an
// element with every one before it, and each start tag with every attribute
// a DTD declares: a file of a megabyte of either costs its reader a minute.
// A property list has one attribute (`version`, on `<plist>`) and no DTD of
// its own, so anything more is refused here, in one pass over the bytes.
//
// The pass ends comments, CDATA sections, processing instructions and quoted
// literals where Qt ends them, and reads the characters Qt decodes, so no
// attribute or declaration can reach Qt unseen.
namespace PropertyListMarkup {

// True for a document in UTF-8 (or declared ISO-8859-1), without a NUL
// character, whose markup is an XML declaration, one document type
// declaration without an internal subset, comments, processing instructions,
// CDATA sections and the elements of a property list, none with an attribute
// but `version` on `<plist>`. Whether the rest is well-formed is left to Qt.
bool plain(QByteArrayView xml);

} // namespace PropertyListMarkup
