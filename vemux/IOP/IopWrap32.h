// The 32-bit two's-complement value of an exact result: the GTE and the MDEC compute in 64 bits
// where their 32-bit arithmetic wraps, so guest values never overflow a signed host type.
#pragma once

#include <cstdint>

inline int32_t iopWrap32(int64_t value)
{
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}
