#include "vemux/debugger/ElfMemoryReader.h"

#include "syb/elf.h"

#include <cstring>

namespace {

// The little-endian value behind the range, or all ones.
template <typename T>
T Read(const syb::ElfImage& elf, uint32_t address, bool* valid)
{
  const auto bytes = elf.span_at_address(address, sizeof(T));
  T value;
  if (bytes)
    std::memcpy(&value, bytes->data(), sizeof(T));
  else
    std::memset(&value, 0xFF, sizeof(T));
  if (valid)
    *valid = bytes.has_value();
  return value;
}

} // namespace

ElfMemoryReader::ElfMemoryReader(const syb::ElfImage& elf)
  : m_elf(elf)
{
}

uint8_t ElfMemoryReader::ReadU8(uint32_t address, bool* valid) { return Read<uint8_t>(m_elf, address, valid); }
uint16_t ElfMemoryReader::ReadU16(uint32_t address, bool* valid) { return Read<uint16_t>(m_elf, address, valid); }
uint32_t ElfMemoryReader::ReadU32(uint32_t address, bool* valid) { return Read<uint32_t>(m_elf, address, valid); }
uint64_t ElfMemoryReader::ReadU64(uint32_t address, bool* valid) { return Read<uint64_t>(m_elf, address, valid); }
u128 ElfMemoryReader::ReadU128(uint32_t address, bool* valid) { return Read<u128>(m_elf, address, valid); }

bool ElfMemoryReader::ReadBlock(uint32_t address, void* destination, uint32_t size)
{
  const auto bytes = m_elf.span_at_address(address, size);
  if (!bytes)
    return false;
  std::memcpy(destination, bytes->data(), size);
  return true;
}

bool ElfMemoryReader::WriteU8(uint32_t, uint8_t) { return false; }
bool ElfMemoryReader::WriteU16(uint32_t, uint16_t) { return false; }
bool ElfMemoryReader::WriteU32(uint32_t, uint32_t) { return false; }
bool ElfMemoryReader::WriteU64(uint32_t, uint64_t) { return false; }
bool ElfMemoryReader::WriteU128(uint32_t, u128) { return false; }
bool ElfMemoryReader::WriteBlock(uint32_t, const void*, uint32_t) { return false; }

bool ElfMemoryReader::BlockEquals(uint32_t address, const void* data, uint32_t size)
{
  const auto bytes = m_elf.span_at_address(address, size);
  return bytes && std::memcmp(bytes->data(), data, size) == 0;
}
