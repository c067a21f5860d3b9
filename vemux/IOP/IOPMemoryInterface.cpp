#include "vemux/IOP/IOPMemoryInterface.h"

#include "vemux/IOP/IopMemory.h"

namespace {

void SetValid(bool* valid, bool value)
{
  if (valid)
    *valid = value;
}

} // namespace

uint8_t IOPMemoryInterface::ReadU8(uint32_t address, bool* valid)
{
  SetValid(valid, true);
  return iopReadMem8(address);
}

uint16_t IOPMemoryInterface::ReadU16(uint32_t address, bool* valid)
{
  SetValid(valid, true);
  return iopReadMem16(address);
}

uint32_t IOPMemoryInterface::ReadU32(uint32_t address, bool* valid)
{
  SetValid(valid, true);
  return iopReadMem32(address);
}

uint64_t IOPMemoryInterface::ReadU64(uint32_t, bool* valid)
{
  SetValid(valid, false);
  return 0;
}

u128 IOPMemoryInterface::ReadU128(uint32_t, bool* valid)
{
  SetValid(valid, false);
  return u128::From64(0);
}

bool IOPMemoryInterface::ReadBlock(uint32_t address, void* destination, uint32_t size)
{
  return iopMemSafeReadBytes(address, destination, size);
}

bool IOPMemoryInterface::WriteU8(uint32_t address, uint8_t value)
{
  iopWriteMem8(address, value);
  return true;
}

bool IOPMemoryInterface::WriteU16(uint32_t address, uint16_t value)
{
  iopWriteMem16(address, value);
  return true;
}

bool IOPMemoryInterface::WriteU32(uint32_t address, uint32_t value)
{
  iopWriteMem32(address, value);
  return true;
}

bool IOPMemoryInterface::WriteU64(uint32_t, uint64_t)
{
  return false;
}

bool IOPMemoryInterface::WriteU128(uint32_t, u128)
{
  return false;
}

bool IOPMemoryInterface::WriteBlock(uint32_t address, const void* source, uint32_t size)
{
  return iopMemSafeWriteBytes(address, source, size);
}

bool IOPMemoryInterface::BlockEquals(uint32_t address, const void* data, uint32_t size)
{
  return iopMemSafeCmpBytes(address, data, size) == 0;
}
