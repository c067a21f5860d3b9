#pragma once

#include "common/VectorIsa.h"

#include <cstddef>
#include <cstdint>

// A check of the per-level build itself, compiled into the tests the way library code is: each
// level reports which level it was compiled for and sums bytes with the widest vectors that level
// allows.
VEMUX_DECLARE_PER_ISA(
  int CompiledVectorLevel();
  uint64_t SumBytes(const uint8_t* data, size_t size);
)
