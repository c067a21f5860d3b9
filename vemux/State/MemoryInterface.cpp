#include "vemux/State/MemoryInterface.h"

namespace {

template <typename T, typename Read, typename Write>
bool WriteIfChanged(MemoryInterface& memory, uint32_t address, T value, Read read, Write write)
{
  bool valid = false;
  const T current = (memory.*read)(address, &valid);
  if (!valid)
    return false;
  if (current == value)
    return true;
  return (memory.*write)(address, value);
}

} // namespace

MemoryInterface::~MemoryInterface() = default;

bool MemoryInterface::WriteU8IfChanged(uint32_t address, uint8_t value)
{
  return WriteIfChanged(*this, address, value, &MemoryInterface::ReadU8, &MemoryInterface::WriteU8);
}

bool MemoryInterface::WriteU16IfChanged(uint32_t address, uint16_t value)
{
  return WriteIfChanged(*this, address, value, &MemoryInterface::ReadU16, &MemoryInterface::WriteU16);
}

bool MemoryInterface::WriteU32IfChanged(uint32_t address, uint32_t value)
{
  return WriteIfChanged(*this, address, value, &MemoryInterface::ReadU32, &MemoryInterface::WriteU32);
}

bool MemoryInterface::WriteU64IfChanged(uint32_t address, uint64_t value)
{
  return WriteIfChanged(*this, address, value, &MemoryInterface::ReadU64, &MemoryInterface::WriteU64);
}

bool MemoryInterface::WriteBlockIfChanged(uint32_t address, const void* data, uint32_t size)
{
  if (BlockEquals(address, data, size))
    return true;
  return WriteBlock(address, data, size);
}
