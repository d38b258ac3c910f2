#pragma once

#include <cstddef>
#include <cstdint>

// The entry every fuzz target defines: libFuzzer calls it in fuzzing builds,
// SmokeDriver.cpp in the test suite's smoke runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
