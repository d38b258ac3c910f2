#pragma once

#include <QString>

// Standard output of the command-line modes. Every line goes through this one
// writer, so lines keep their order on a pipe.
namespace VellSelfTest {

// Writes the line and a line feed, as UTF-8.
void printLine(const QString& line);
// Pushes everything written so far to the reader; each mode calls it before
// it ends, so nothing is lost when the process exits at once.
void flushOutput();

} // namespace VellSelfTest
