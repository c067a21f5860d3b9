// A read-only view of an ELF file's program segments as memory, so that a program's code can be
// scanned and hashed before it is loaded. Writes change nothing and fail.
#pragma once

#include "vemux/State/MemoryInterface.h"

namespace syb {
class ElfImage;
}

class ElfMemoryReader final : public MemoryInterface
{
public:
  explicit ElfMemoryReader(const syb::ElfImage& elf);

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

private:
  const syb::ElfImage& m_elf;
};
