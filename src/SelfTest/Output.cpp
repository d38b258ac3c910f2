/*
 * Writes self-test lines to standard output as UTF-8 with a line feed, flushing on request.
 */
#include "SelfTest/Output.h"

#include <cstdio>

namespace VellSelfTest {

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void flushOutput()
{
    std::fflush(stdout);
}

} // namespace VellSelfTest
