#pragma once

#include "common/U128.h"

#include <cstdint>

// One guest address space as code outside the processor cores sees it: the patch engine, the
// debugger and the symbol tools. Implementations hold no state; callers make them on the stack.
// A read that does not reach real memory returns 0 and stores false into `valid` (which may be
// null).
class MemoryInterface
{
public:
  virtual ~MemoryInterface();

  virtual uint8_t ReadU8(uint32_t address, bool* valid) = 0;
  virtual uint16_t ReadU16(uint32_t address, bool* valid) = 0;
  virtual uint32_t ReadU32(uint32_t address, bool* valid) = 0;
  virtual uint64_t ReadU64(uint32_t address, bool* valid) = 0;
  virtual u128 ReadU128(uint32_t address, bool* valid) = 0;
  // True when every byte was read.
  virtual bool ReadBlock(uint32_t address, void* destination, uint32_t size) = 0;

  virtual bool WriteU8(uint32_t address, uint8_t value) = 0;
  virtual bool WriteU16(uint32_t address, uint16_t value) = 0;
  virtual bool WriteU32(uint32_t address, uint32_t value) = 0;
  virtual bool WriteU64(uint32_t address, uint64_t value) = 0;
  virtual bool WriteU128(uint32_t address, u128 value) = 0;
  // True when every byte was written.
  virtual bool WriteBlock(uint32_t address, const void* source, uint32_t size) = 0;
  // True when the guest bytes equal `data` over the whole range.
  virtual bool BlockEquals(uint32_t address, const void* data, uint32_t size) = 0;

  // Write only when memory holds another value, so a patch applied every field leaves memory
  // (and its write handlers) alone once it holds. False, writing nothing, when the read was not
  // valid.
  bool WriteU8IfChanged(uint32_t address, uint8_t value);
  bool WriteU16IfChanged(uint32_t address, uint16_t value);
  bool WriteU32IfChanged(uint32_t address, uint32_t value);
  bool WriteU64IfChanged(uint32_t address, uint64_t value);
  bool WriteBlockIfChanged(uint32_t address, const void* data, uint32_t size);
};
