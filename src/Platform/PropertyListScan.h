#pragma once

#include <QByteArrayView>

// Decides, before libplist builds anything, whether a document stays within the
// limits in PropertyList.h. libplist builds a binary file's tree by following
// every reference again (a shared array is built once per reference) and
// recurses for each level, and it frees any tree it built recursively: a few
// hundred bytes can ask for billions of values, and a deeply nested file, in
// either format, exhausts the stack. These walks follow libplist's own reading
// of the bytes, so they refuse only what it would refuse too or would build past
// a limit, and they cost no more than the bytes themselves.
namespace PropertyListScan {

// A document that starts with "bplist00": its object table, each object
// counted once with what it expands to.
bool binaryWithinLimits(QByteArrayView bytes);
// Any other document, as libplist's XML reader tokenises it.
bool xmlWithinLimits(QByteArrayView bytes);

} // namespace PropertyListScan
