#pragma once

#include <cstdint>
#include <utility>

// Unified pad indices 0-7: 0 and 1 are ports 0 and 1 slot 0, 2-4 port 0 slots 1-3 and 5-7 port 1
// slots 1-3 of a multitap. An index past 7 gives (0, 0).
std::pair<uint32_t, uint32_t> PadIndexToPortSlot(uint32_t index);
uint32_t PortSlotToPadIndex(uint32_t port, uint32_t slot);
