#pragma once

// Process-wide switch that keeps the self-test and the snapshot mode away
// from the real machine. Set only before the work that reads it starts.
namespace VellRuntime {
bool isTesting();
void setTesting(bool on);
} // namespace VellRuntime
