#pragma once

#include <cstdint>

// Monotonic time in nanoseconds.
int64_t GSMonotonicNanoseconds();
