#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Reading the process's argument list the way every command-line mode does:
// an option is one whole argument, compared exactly, found anywhere in the
// list; only its first occurrence counts.
namespace CommandLine {

// The argument right after the option's first occurrence, whatever it
// holds; none when the option is absent or is the last argument.
std::optional<QString> value(const QStringList& arguments, const QString& option);

// The process's arguments, taken before any application object can strip
// options of its own from them, decoded as file names are.
QStringList arguments(int argc, char** argv);
// True when `text` came from an argument whose bytes are no valid text in the
// system's encoding, so that the text names another file than the argument
// did. A mode refuses such a path rather than open that other file.
bool isLossy(const QString& text);

} // namespace CommandLine
