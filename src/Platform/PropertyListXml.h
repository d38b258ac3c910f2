#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// Reads an XML property list with Qt's stream reader, into the values
// PropertyList describes, within its limits. libplist's own XML reader frees
// what it built by recursion (a deeply nested file exhausts the stack), files
// dictionary keys in a fixed table (keys made to collide cost the square of
// their number) and stops the program on a NUL character; this one builds as
// it reads, with each limit checked as the value comes, and costs no more
// than the bytes: markup Qt reads slowly (attributes, a DTD of the
// document's own) is refused before Qt sees it.
namespace PropertyListXml {

// None when the bytes are not a well-formed XML property list (one value, in
// a <plist> element or alone), hold markup PropertyListMarkup refuses, or ask
// for more than the limits allow.
std::optional<QVariant> parse(const QByteArray& bytes);

} // namespace PropertyListXml
