#pragma once

#include <QByteArray>

#include <sys/socket.h>

// Small POSIX calls that differ between the platforms.
namespace Posix {

// A pipe whose two ends close on exec, so a child started at the same moment
// by another thread cannot inherit it. Answers whether it was made.
bool closeOnExecPipe(int fds[2]);

// Sets the address length field where the platform's socket addresses have
// one (BSD-derived systems do; Linux does not).
void setAddressLength(sockaddr_storage& storage, socklen_t length);

// Whether the whole text is a number as the C library reads one in the C
// locale, whatever the process's locale ("-5", "-3.25", "-1e3" and "-inf"
// are numbers; "-x", "-5 " and an empty text are not).
bool isCNumber(const QByteArray& text);

} // namespace Posix
