#pragma once

#include <QString>

// Outside text (a host typed or read from a file, a key of an imported
// file) quoted in a message the user reads.
namespace QuotedText {

// The text between curly quotation marks (U+201C, U+201D). A long text is
// cut after about 80 characters and ends in "…", so that a message about a
// 100 KB text stays a sentence; a cut never splits a character.
QString quoted(const QString& text);

} // namespace QuotedText
