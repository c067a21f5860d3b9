// The guest memory interface over EE memory: single values through the full accessors, blocks
// through directly mapped pages only, and addresses whose access would raise a guest TLB miss
// answered as not valid without touching the EE.
#include "EeMemoryFixture.h"

#include "vemux/EE/EEMemoryInterface.h"
#include "vemux/EE/EeRegisters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using EEMemoryInterfaceTest = EeMemoryTest;

TEST_F(EEMemoryInterfaceTest, SingleValuesRunHandlersAndReportValid)
{
  EEMemoryInterface memory;
  bool valid = false;
  EXPECT_EQ(memory.ReadU32(0xBC000004, &valid), FakeDevices::Answer(4));
  EXPECT_TRUE(valid);
  EXPECT_EQ(log, std::vector<std::string>{"IopRead32 4"});
  EXPECT_TRUE(memory.WriteU64(0x80001000, 0x1122334455667788ull));
  EXPECT_EQ(memory.ReadU8(0x00001007, &valid), 0x11);
  EXPECT_TRUE(memory.WriteU128(0xA0002000, u128::From64(1, 2)));
  EXPECT_EQ(memory.ReadU128(0x00002000, &valid), u128::From64(1, 2));
  EXPECT_TRUE(valid);
  // A device window at a width it serves.
  EXPECT_TRUE(memory.WriteU16(0xBA000002, 0x42));
  EXPECT_EQ(memory.ReadU16(0xBA000002, &valid), 0x42);
  EXPECT_TRUE(valid);
  // The null set is mapped: it reads 0 and is valid.
  EXPECT_EQ(memory.ReadU32(0x03000000, &valid), 0u);
  EXPECT_TRUE(valid);
}

TEST_F(EEMemoryInterfaceTest, AddressesThatWouldMissAreNotValidAndLeaveTheEeAlone)
{
  ee_links.interpreter = true;
  eeCpuRegs.pc = 0x00100000;
  eeCpuRegs.cop0[Cop0::Status] = 0x12;
  const EeCpuRegisters before = eeCpuRegs;
  EEMemoryInterface memory;
  for (uint32_t address : {0x20000000u, 0x7FFFFFF0u, 0xC0001000u, 0xFFFFFFF0u})
  {
    bool valid = true;
    EXPECT_EQ(memory.ReadU8(address, &valid), 0);
    EXPECT_FALSE(valid);
    EXPECT_EQ(memory.ReadU64(address, &valid), 0u);
    EXPECT_FALSE(valid);
    EXPECT_EQ(memory.ReadU128(address, &valid), u128::From64(0));
    EXPECT_FALSE(valid);
    EXPECT_FALSE(memory.WriteU32(address, 1));
    EXPECT_FALSE(memory.WriteU128(address, u128::From64(1)));
    EXPECT_FALSE(memory.WriteU32IfChanged(address, 1));
  }
  // Device windows at the widths they do not serve.
  bool valid = true;
  EXPECT_EQ(memory.ReadU32(0xBA000000, &valid), 0u);
  EXPECT_FALSE(valid);
  EXPECT_FALSE(memory.WriteU64(0xB4000000, 1));
  EXPECT_FALSE(memory.WriteU8(0xBF000000, 1));
  EXPECT_EQ(ee_links.cancels, 0);
  EXPECT_EQ(std::memcmp(&before, &eeCpuRegs, sizeof(before)), 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(EEMemoryInterfaceTest, BlocksTouchOnlyDirectPagesAndStopAtTheFirstOther)
{
  EEMemoryInterface memory;
  // ROM ends at 0x1FFFFFFF, after which nothing is mapped.
  std::vector<uint8_t> data(0x1000, 0xAB);
  EXPECT_FALSE(memory.WriteBlock(0x1FFFF800, data.data(), 0x1000));
  EXPECT_EQ(eeMemBase[kEeRomOffset + 0x3FFFFF], 0xAB);
  std::vector<uint8_t> back(0x800);
  EXPECT_TRUE(memory.ReadBlock(0x1FFFF800, back.data(), 0x800));
  EXPECT_EQ(back, std::vector<uint8_t>(0x800, 0xAB));
  EXPECT_FALSE(memory.ReadBlock(0xBFFFFFFF, back.data(), 2));
  // A hardware page is not direct: no handler runs.
  EXPECT_FALSE(memory.WriteBlock(0xBC000000, data.data(), 4));
  EXPECT_TRUE(log.empty());

  EXPECT_TRUE(memory.BlockEquals(0x1FFFF800, back.data(), 0x800));
  back[7] = 0;
  EXPECT_FALSE(memory.BlockEquals(0x1FFFF800, back.data(), 0x800));
  EXPECT_FALSE(memory.BlockEquals(0x1FFFF800, data.data(), 0x1000));
  EXPECT_TRUE(memory.BlockEquals(0x20000000, data.data(), 0));
}

} // namespace
