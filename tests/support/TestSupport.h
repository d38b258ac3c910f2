#pragma once

#include <QByteArray>
#include <QString>

class QProcess;

#include <ostream>

// Texts in failure messages as text, not as bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Helpers shared by every test executable.
namespace TestSupport {

// Local noon of 2 July 2024 in the tests' time zone (Europe/Amsterdam,
// UTC+2 then), and the local midnight that starts that day.
inline constexpr double noon = 1719914400;
inline constexpr double midnight = 1719871200;

// Prepares the process before any Qt object exists: a time zone with daylight
// saving (so day keys and offsets are really exercised), and private
// configuration, data and runtime folders so no test touches the user's own
// files or meets a running copy of the program.
void prepareEnvironment();

// The source tree, for fixtures that live next to the product code.
QString sourcePath(const QString& relative);

// Reads a whole file; fails the current test when it cannot.
QByteArray readFile(const QString& path);

// Starts a private Xvfb of `screen` ("1600x1000x24") in `server` and
// answers its display (":5") once it is ready; empty when Xvfb is missing
// or did not start.
QString startXvfb(QProcess& server, const QString& screen);

// The environment variable set in a test run inside a private X server.
inline constexpr const char* xvfbChildFlag = "PM_XVFB_CHILD";
// Starts a private Xvfb of `screen` ("1600x1000x24") and runs the tests of
// this executable that match `filter` in a child process on it, with
// `xvfbChildFlag` set; fails the current test unless exactly one test ran
// and passed. Skips the current test when Xvfb is not installed.
void runInXvfb(const QString& filter, const QString& screen);

} // namespace TestSupport
