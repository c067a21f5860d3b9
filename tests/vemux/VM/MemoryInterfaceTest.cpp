// The write-if-changed helpers over a small in-memory address space that records writes.
#include "vemux/State/MemoryInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// 0x2000 bytes of guest memory from address 0x1000; the page at 0x2000 is not mapped. With
// `wide` off it answers 64- and 128-bit accesses the way the IOP side does: invalid, refused.
class ScratchMemory final : public MemoryInterface
{
public:
  explicit ScratchMemory(bool wide) : m_bytes(0x1000, 0), m_wide(wide) {}

  std::vector<uint8_t> m_bytes;
  int writes = 0;

  uint8_t ReadU8(uint32_t address, bool* valid) override { return Read<uint8_t>(address, valid); }
  uint16_t ReadU16(uint32_t address, bool* valid) override { return Read<uint16_t>(address, valid); }
  uint32_t ReadU32(uint32_t address, bool* valid) override { return Read<uint32_t>(address, valid); }
  uint64_t ReadU64(uint32_t address, bool* valid) override
  {
    return m_wide ? Read<uint64_t>(address, valid) : Refuse<uint64_t>(valid);
  }
  u128 ReadU128(uint32_t address, bool* valid) override { return m_wide ? Read<u128>(address, valid) : Refuse<u128>(valid); }
  bool ReadBlock(uint32_t address, void* destination, uint32_t size) override
  {
    if (!Mapped(address, size))
      return false;
    std::memcpy(destination, &m_bytes[address - 0x1000], size);
    return true;
  }
  bool WriteU8(uint32_t address, uint8_t value) override { return Write(address, value); }
  bool WriteU16(uint32_t address, uint16_t value) override { return Write(address, value); }
  bool WriteU32(uint32_t address, uint32_t value) override { return Write(address, value); }
  bool WriteU64(uint32_t address, uint64_t value) override { return m_wide && Write(address, value); }
  bool WriteU128(uint32_t address, u128 value) override { return m_wide && Write(address, value); }
  bool WriteBlock(uint32_t address, const void* source, uint32_t size) override
  {
    ++writes;
    if (!Mapped(address, size))
      return false;
    std::memcpy(&m_bytes[address - 0x1000], source, size);
    return true;
  }
  bool BlockEquals(uint32_t address, const void* data, uint32_t size) override
  {
    return Mapped(address, size) && std::memcmp(&m_bytes[address - 0x1000], data, size) == 0;
  }

private:
  static bool Mapped(uint32_t address, uint32_t size) { return address >= 0x1000 && address + size <= 0x2000; }
  template <typename T>
  static T Refuse(bool* valid)
  {
    if (valid)
      *valid = false;
    return T{};
  }
  template <typename T>
  T Read(uint32_t address, bool* valid)
  {
    if (!Mapped(address, sizeof(T)))
      return Refuse<T>(valid);
    if (valid)
      *valid = true;
    T value;
    std::memcpy(&value, &m_bytes[address - 0x1000], sizeof(T));
    return value;
  }
  template <typename T>
  bool Write(uint32_t address, T value)
  {
    ++writes;
    if (!Mapped(address, sizeof(T)))
      return false;
    std::memcpy(&m_bytes[address - 0x1000], &value, sizeof(T));
    return true;
  }

  bool m_wide;
};

TEST(MemoryInterface, PlainWritesHappenOnlyWhenTheValueDiffers)
{
  ScratchMemory memory(true);
  struct Case
  {
    const char* name;
    bool (*write)(MemoryInterface&, uint32_t address);
  };
  const Case kCases[] = {
    {"u8", [](MemoryInterface& m, uint32_t a) { return m.WriteU8IfChanged(a, 0xA5); }},
    {"u16", [](MemoryInterface& m, uint32_t a) { return m.WriteU16IfChanged(a, 0xA5A5); }},
    {"u32", [](MemoryInterface& m, uint32_t a) { return m.WriteU32IfChanged(a, 0xA5A5A5A5); }},
    {"u64", [](MemoryInterface& m, uint32_t a) { return m.WriteU64IfChanged(a, 0xA5A5A5A5A5A5A5A5); }},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    std::fill(memory.m_bytes.begin(), memory.m_bytes.end(), 0);
    memory.writes = 0;
    EXPECT_TRUE(c.write(memory, 0x1100));
    EXPECT_EQ(memory.writes, 1);
    EXPECT_EQ(memory.m_bytes[0x100], 0xA5);
    EXPECT_TRUE(c.write(memory, 0x1100)); // already holds it: true, no write
    EXPECT_EQ(memory.writes, 1);
    EXPECT_FALSE(c.write(memory, 0x2000)); // unmapped: the read is not valid, nothing written
    EXPECT_EQ(memory.writes, 1);
  }
}

TEST(MemoryInterface, SixtyFourBitWritesOnANarrowSpaceChangeNothing)
{
  ScratchMemory memory(false);
  EXPECT_FALSE(memory.WriteU64IfChanged(0x1100, 1));
  EXPECT_FALSE(memory.WriteU64IfChanged(0x1100, 0));
  EXPECT_EQ(memory.writes, 0);
  // A null valid pointer reads the same, without the report.
  EXPECT_EQ(memory.ReadU32(0x1100, nullptr), 0u);
}

TEST(MemoryInterface, BlockWritesCompareFirst)
{
  ScratchMemory memory(true);
  const uint8_t zeros[64] = {};
  EXPECT_TRUE(memory.WriteBlockIfChanged(0x1800, zeros, sizeof(zeros)));
  EXPECT_EQ(memory.writes, 0);
  const uint8_t ones[64] = {1, 1, 1, 1};
  EXPECT_TRUE(memory.WriteBlockIfChanged(0x1800, ones, sizeof(ones)));
  EXPECT_EQ(memory.writes, 1);
  EXPECT_EQ(memory.m_bytes[0x800], 1);
  // Into the unmapped page: the comparison fails and so does the write.
  EXPECT_FALSE(memory.WriteBlockIfChanged(0x1FE0, zeros, sizeof(zeros)));
  EXPECT_EQ(memory.writes, 2);
}

} // namespace
