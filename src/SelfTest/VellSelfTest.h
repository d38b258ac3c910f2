#pragma once

#include <QString>

namespace VellSelfTest {

inline const QString selfTestOption = QStringLiteral("--selftest");

// Runs the built-in self-test and prints its report; 0 when every check
// passed, otherwise 1.
int run();

} // namespace VellSelfTest
