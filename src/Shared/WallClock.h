#pragma once

#include <optional>

// The one reader of the wall clock. Every time the system stamps (looks,
// alerts, rules, exports, "ago" texts) comes from here, so tests can fix it
// and assert exact times.
namespace WallClock {

// Seconds since 1970-01-01 UTC, with fractions: the fixed time while one is
// set, else the system clock. Safe from any thread.
double now();

// Fixes the clock at `time` (none gives the system clock back). For tests;
// set it while no work that stamps times is running.
void setFixed(std::optional<double> time);
// Moves a fixed clock on by `seconds`; does nothing to the system clock.
void advance(double seconds);

} // namespace WallClock
