#pragma once

#include <cstdint>

// The caller's buffer for the GS state block: size is the bytes available at data on input, and
// the bytes needed after a size query.
struct GSFreezeData
{
  int32_t size;
  uint8_t* data;
};
