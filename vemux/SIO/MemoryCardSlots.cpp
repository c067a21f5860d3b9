#include "vemux/SIO/MemoryCardSlots.h"

#include "vemux/SIO/PadSlots.h"

#include <fmt/format.h>

std::string DefaultMemoryCardFileName(uint32_t slot)
{
  if (!IsMultitapPadIndex(slot))
    return fmt::format("Mcd{:03}.ps2", slot + 1);
  const bool second_port = slot >= 5;
  return fmt::format("Mcd-Multitap{}-Slot{:02}.ps2", second_port ? 2 : 1, second_port ? slot - 3 : slot);
}

bool IsMultitapPadIndex(uint32_t slot)
{
  return slot >= 2;
}

uint32_t MemoryCardSlotPort(uint32_t slot)
{
  return PadIndexToPortSlot(slot).first;
}

uint32_t MemoryCardSlotSubSlot(uint32_t slot)
{
  return PadIndexToPortSlot(slot).second;
}
