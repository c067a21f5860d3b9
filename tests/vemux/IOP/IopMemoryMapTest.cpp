// The IOP memory map: RAM mirrors and segments, ROM through the read table only, the isolated
// cache, the SIF mailbox, the block copies, and random accesses against a plain model of RAM.
#include "IopTestMachine.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "common/OutputCapture.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/IOP/IOPMemoryInterface.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

class IopMemoryMapTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    Error error;
    ASSERT_TRUE(eeReserveMachineMemory(&error)) << error.description;
    // The ROM goes in with the next layout.
    std::memcpy(eeMemBase + kEeRomOffset, "\x78\x56\x34\x12ROM!", 8);
    iopResetMemory();
  }
  void TearDown() override
  {
    eeReleaseMachineMemory();
    IopTest::TearDown();
  }
};

TEST_F(IopMemoryMapTest, TwoMibOfRamIsMirroredAcrossSegmentsAndTheFirstEightMib)
{
  iopWriteMem32(0x00000000, 0xCAFEF00D);
  for (const uint32_t address : {0x00200000u, 0x80000000u, 0xA0600000u, 0x00600000u})
    EXPECT_EQ(iopReadMem32(address), 0xCAFEF00Du) << std::hex << address;
  EXPECT_EQ(iopReadMem32(0x00800000), 0u);

  ResetMemory(true);
  iopWriteMem32(0x00000000, 0xCAFEF00D);
  EXPECT_EQ(iopReadMem32(0x00200000), 0u);
  iopWriteMem32(0x00700000, 0x1234);
  EXPECT_EQ(iopReadMem16(0xA0700000), 0x1234u);
}

TEST_F(IopMemoryMapTest, RomIsReadOnlyAndTheIsolatedCacheDropsStores)
{
  EXPECT_EQ(iopReadMem32(0xBFC00000), 0x12345678u);
  EXPECT_EQ(iopReadMem8(0x1FC00004), 'R');
  iopWriteMem32(0xBFC00000, 0);
  EXPECT_EQ(iopReadMem32(0xBFC00000), 0x12345678u);

  iopWriteMem32(0x100, 0x11111111);
  iopCpuRegs.cop0[IopCop0::Status] = IopCop0::kStatusIsolateCache;
  iopWriteMem32(0x100, 0x22222222);
  iopWriteMem8(0x101, 0x33);
  iopCpuRegs.cop0[IopCop0::Status] = 0;
  EXPECT_EQ(iopReadMem32(0x100), 0x11111111u);
}

TEST_F(IopMemoryMapTest, SifMailboxFollowsItsReadAndWriteRules)
{
  eeHwRegister32(0x1000F240) = 0;
  EXPECT_EQ(iopReadMem32(0x1D000040), 0xF0000002u);
  EXPECT_EQ(iopReadMem16(0x1D000040), 0x0002u);
  iopWriteMem32(0x1D000040, 0x20);
  EXPECT_EQ(eeHwRegister32(0x1000F240), 0x2020u);
  iopWriteMem32(0x1D000040, 0x20);
  EXPECT_EQ(eeHwRegister32(0x1000F240), 0x2000u);

  eeHwRegister32(0x1000F200) = 0xABCD1234;
  EXPECT_EQ(iopReadMem32(0x1D000000), 0xABCD1234u);
  EXPECT_EQ(iopReadMem16(0x1D000000), 0x1234u);
  eeHwRegister32(0x1000F220) = 0xFF;
  iopWriteMem32(0x1D000020, 0x0F);
  EXPECT_EQ(eeHwRegister32(0x1000F220), 0xF0u);
  eeHwRegister32(0x1000F230) = 0x1;
  iopWriteMem32(0x1D000030, 0x10);
  EXPECT_EQ(iopReadMem32(0x1D000030), 0x11u);
  iopWriteMem32(0x1D000010, 0x55667788);
  EXPECT_EQ(eeHwRegister32(0x1000F210), 0x55667788u);

  Logger::EnableTimestamps(false);
  Logger::SetConsoleSinkLevel(3);
  const CapturedOutput output = CaptureOutput([] { iopWriteMem8(0x1D000005, 0x9A); });
  Logger::SetConsoleSinkLevel(0);
  Logger::EnableTimestamps(true);
  EXPECT_NE(output.out.find("sw8 [0x1D000005]=0x0000009A"), std::string::npos) << output.out;
  EXPECT_EQ(iopReadMem8(0x1D000005), 0x9Au);
}

TEST_F(IopMemoryMapTest, StringsStopAtZeroOrTheLimit)
{
  const char text[] = "ABCDEF";
  ASSERT_TRUE(iopMemSafeWriteBytes(0x3000, text, sizeof(text)));
  EXPECT_EQ(iopReadString(0x3000, 4), "ABCD");
  EXPECT_EQ(iopReadString(0x80003000, 100), "ABCDEF");
  EXPECT_EQ(iopReadString(0x3000, 0), "");
  EXPECT_EQ(iopReadString(0x3010, 8), "");
}

TEST_F(IopMemoryMapTest, BlockCopiesStopAtTheFirstUnmappedPage)
{
  // With 8 MiB of RAM space the last bytes before 0x800000 are mapped, 0x800000 is not.
  std::vector<uint8_t> source(64, 0x5A);
  EXPECT_FALSE(iopMemSafeWriteBytes(0x7FFFE0, source.data(), 64));
  std::vector<uint8_t> back(64, 0);
  EXPECT_FALSE(iopMemSafeReadBytes(0x7FFFE0, back.data(), 64));
  EXPECT_EQ(std::count(back.begin(), back.end(), 0x5A), 32);
  EXPECT_EQ(iopMemSafeCmpBytes(0x7FFFE0, source.data(), 64), -1);
  EXPECT_EQ(iopMemSafeCmpBytes(0x7FFFE0, source.data(), 32), 0);
  EXPECT_TRUE(iopMemSafeReadBytes(0x7FFFE0, back.data(), 0));
  // ROM is in the read table only.
  uint8_t rom[4];
  EXPECT_TRUE(iopMemSafeReadBytes(0xBFC00000, rom, 4));
  EXPECT_FALSE(iopMemSafeWriteBytes(0xBFC00000, rom, 4));

  IOPMemoryInterface memory;
  bool valid = false;
  EXPECT_EQ(memory.ReadU32(0x80000000 + 0x7FFFE0, &valid), 0x5A5A5A5Au);
  EXPECT_TRUE(valid);
  EXPECT_EQ(memory.ReadU64(0, &valid), 0u);
  EXPECT_FALSE(valid);
  EXPECT_FALSE(memory.WriteU64(0, 1));
  EXPECT_TRUE(memory.BlockEquals(0x7FFFE0, source.data(), 32));
  EXPECT_FALSE(memory.BlockEquals(0x7FFFE0, source.data(), 64));
}

TEST_F(IopMemoryMapTest, WordAccessAtTheEndOfTheHardwareBlockStaysInside)
{
  iopWriteMem32(0x1F80FFFD, 0xAABBCCDD);
  EXPECT_EQ(iopReadMem8(0x1F80FFFD), 0xDDu);
  EXPECT_EQ(iopReadMem32(0x1F80FFFD), 0xAABBCCDDu);
  EXPECT_EQ(iopReadMem16(0x1F80FFFF), 0xAABBu);
}

// Random widths, addresses inside RAM, its mirrors and segments, and values, against a plain
// byte model of 2 MiB.
TEST_F(IopMemoryMapTest, RandomAccessesMatchAPlainModelOfRam)
{
  std::vector<uint8_t> model(0x200000, 0);
  std::mt19937 random(20261215);
  const uint32_t segments[] = {0x00000000, 0x80000000, 0xA0000000};
  for (int i = 0; i < 200000; i++)
  {
    const uint32_t width = 1u << (random() % 3);
    const uint32_t offset = random() % (0x200000 - 4) & ~(width - 1);
    const uint32_t address = segments[random() % 3] | ((random() % 4) * 0x200000) | offset;
    const uint32_t value = random();
    if (random() % 2)
    {
      if (width == 1)
        iopWriteMem8(address, static_cast<uint8_t>(value));
      else if (width == 2)
        iopWriteMem16(address, static_cast<uint16_t>(value));
      else
        iopWriteMem32(address, value);
      std::memcpy(model.data() + offset, &value, width);
    }
    else
    {
      uint32_t expected = 0;
      std::memcpy(&expected, model.data() + offset, width);
      const uint32_t got = width == 1 ? iopReadMem8(address) : width == 2 ? iopReadMem16(address) : iopReadMem32(address);
      ASSERT_EQ(got, expected) << std::hex << address;
    }
  }
}

} // namespace
