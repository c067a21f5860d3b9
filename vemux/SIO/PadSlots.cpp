#include "vemux/SIO/PadSlots.h"

std::pair<uint32_t, uint32_t> PadIndexToPortSlot(uint32_t index)
{
  if (index < 2)
    return {index, 0};
  if (index < 5)
    return {0, index - 1};
  if (index < 8)
    return {1, index - 4};
  return {0, 0};
}

uint32_t PortSlotToPadIndex(uint32_t port, uint32_t slot)
{
  if (slot == 0)
    return port;
  return port == 0 ? slot + 1 : slot + 4;
}
