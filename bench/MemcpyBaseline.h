#pragma once

#include <cstddef>
#include <cstdint>

// The baseline many benchmarks report against: seconds that `iterations` memcpy calls of `bytes`
// between two buffers take, the buffers made before the clock starts.
double MemcpySeconds(size_t bytes, int64_t iterations);
