#pragma once

#include <cstdint>
#include <string>

// The eight memory-card slots: slots 0 and 1 are the two ports' own slots, slots 2-4 and 5-7 the
// further slots of a multitap on port 0 and port 1.
constexpr uint32_t kMemoryCardSlotCount = 8;

// "Mcd001.ps2", "Mcd002.ps2", then "Mcd-Multitap1-Slot02.ps2" ... "Mcd-Multitap2-Slot04.ps2".
std::string DefaultMemoryCardFileName(uint32_t slot);
bool IsMultitapPadIndex(uint32_t slot);
// Both give 0 for a slot beyond the eighth.
uint32_t MemoryCardSlotPort(uint32_t slot);
uint32_t MemoryCardSlotSubSlot(uint32_t slot);
