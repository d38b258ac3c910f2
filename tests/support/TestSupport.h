#pragma once

#include <QByteArray>
#include <QString>

// Helpers shared by every test executable.
namespace TestSupport {

// Prepares the process before any Qt object exists: a time zone with daylight
// saving (so day keys and offsets are really exercised), and private
// configuration and data folders so no test touches the user's own files.
void prepareEnvironment();

// The source tree, for fixtures that live next to the product code.
QString sourcePath(const QString& relative);

// Reads a whole file; fails the current test when it cannot.
QByteArray readFile(const QString& path);

} // namespace TestSupport
