#pragma once

#include "Shared/WallClock.h"

#include <QString>

// The short texts the screens and the menu-bar item show for byte counts,
// rates, times and ages. Pure; the dates follow the user's locale.
namespace Fmt {

// Decimal multiples in the file-size style: "999 bytes", "1 KB", "1.5 MB",
// "2.35 GB" (whole kilobytes, one decimal for megabytes, two above).
QString bytes(qint64 count);
// "0 bytes/s" below 1, otherwise bytes() of the whole rate and "/s".
QString rate(double bytesPerSecond);
// The time of day with seconds, no date.
QString time(double time);
// The date (day, short month name, year) and the time without seconds.
QString dateTime(double time);
// "just now", "5 min ago", "3 h ago" or "2 d ago"; a future date is "just now".
QString ago(double time, double now = WallClock::now());

} // namespace Fmt
