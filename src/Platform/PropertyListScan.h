#pragma once

#include <QByteArrayView>

// Decides, before libplist builds anything, whether a binary property list
// stays within the limits in PropertyList.h. libplist builds a binary file's
// tree by following every reference again (a shared array is built once per
// reference) and recurses for each level: a few hundred bytes could ask for
// billions of values, and a deeply nested file exhausts the stack. The walk
// follows libplist's own reading of the bytes, so it refuses only what
// libplist would refuse too or would build past a limit, and it costs no more
// than the bytes themselves.
namespace PropertyListScan {

// A document that starts with "bplist00": its object table, each object
// counted once with what it expands to.
bool binaryWithinLimits(QByteArrayView bytes);

} // namespace PropertyListScan
