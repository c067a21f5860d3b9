// EE memory by EE virtual address for the patch engine and the debugger's views: the guest memory
// interface over the virtual TLB's access functions.
#pragma once

#include "vemux/State/MemoryInterface.h"

// Stateless; make one where it is needed. The single values go through the full accessors (so
// hardware registers run their handlers and the data-cache model applies), except where the
// access would raise a guest TLB miss: an unmapped page, or a device window at a width it does
// not serve. Those answer 0 with `valid` false (writes answer false) and leave the EE alone, as
// these calls may come from another thread, at any time. The block operations touch only
// directly mapped pages and stop at the first that is not.
class EEMemoryInterface final : public MemoryInterface
{
public:
  uint8_t ReadU8(uint32_t address, bool* valid) override;
  uint16_t ReadU16(uint32_t address, bool* valid) override;
  uint32_t ReadU32(uint32_t address, bool* valid) override;
  uint64_t ReadU64(uint32_t address, bool* valid) override;
  u128 ReadU128(uint32_t address, bool* valid) override;
  bool ReadBlock(uint32_t address, void* destination, uint32_t size) override;

  bool WriteU8(uint32_t address, uint8_t value) override;
  bool WriteU16(uint32_t address, uint16_t value) override;
  bool WriteU32(uint32_t address, uint32_t value) override;
  bool WriteU64(uint32_t address, uint64_t value) override;
  bool WriteU128(uint32_t address, u128 value) override;
  bool WriteBlock(uint32_t address, const void* source, uint32_t size) override;
  bool BlockEquals(uint32_t address, const void* data, uint32_t size) override;
};
