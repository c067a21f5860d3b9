// Where the GIF's DMA channel (channel 2) has its registers in the EE's hardware window.
#pragma once

#include <cstdint>

inline constexpr uint32_t kGif = 0x1000A000;
