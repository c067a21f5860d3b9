#pragma once

#include <cstdint>

// The EE memory block: main RAM at offset 0, the scratchpad at 0x8000000, the ROM areas after it.
// The memory start-up reserves it; null until then.
extern uint8_t* eeMemBase;
// Exported from the bridge library to give outside tools the block's address; nothing in the
// library writes or reads it, so it holds null.
extern "C" __attribute__((visibility("default"))) uint8_t* EEmem;

inline constexpr uint32_t kEeScratchpadOffset = 0x8000000;
inline constexpr uint32_t kEeScratchpadSize = 0x4000;
