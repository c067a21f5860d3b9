#pragma once

#include "common/VectorIsa.h"

#include <cstdint>

// Registers the rectangle fill benchmarks of one vector build, drawing into the local memory
// at vm.
VEMUX_DECLARE_PER_ISA(void RegisterRectFillBenchmarks(uint8_t* vm);)
