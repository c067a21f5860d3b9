// The PS1 GPU interface driven from both sides: the IOP through its GPU ports and DMA channel 2
// registers on the bus, the EE through the window's register handlers.
#include "IopTestMachine.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopPs1Devices.h"
#include "vemux/IOP/Pgif.h"

#include <functional>
#include <vector>

namespace {

constexpr uint32_t kGp0 = 0x1F801810;
constexpr uint32_t kGp1 = 0x1F801814;
constexpr uint32_t kMadr = 0x1F8010A0;
constexpr uint32_t kBcr = 0x1F8010A4;
constexpr uint32_t kChcr = 0x1F8010A8;
constexpr uint32_t kIcrFlag2 = 1u << 26;

class PgifTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    Iop::SetLinks(&devices);
    pgifReset();
    eeHwRegister32(EeReg::IntcStat) = 0;
    iopHwWrite32(0x10F4, 0x00FF0000);
  }

  static void StartChannel2(uint32_t madr, uint32_t bcr, uint32_t chcr)
  {
    iopWriteMem32(kMadr, madr);
    iopWriteMem32(kBcr, bcr);
    iopWriteMem32(kChcr, chcr);
  }

  static bool Busy() { return (iopReadMem32(kChcr) >> 24) & 1; }
  static uint32_t Icr() { return iopHwRead32(0x10F4); }

  IopPs1DeviceLinks devices;
};

// The data model's rules, one case each: `run` drives both sides, `check` reads the result.
struct EdgeCase
{
  const char* name;
  std::function<void()> run;
  std::function<void()> check;
};

TEST_F(PgifTest, EdgeCasesFromBothSides)
{
  const EdgeCase cases[] = {
    {"get-info answers from the info registers without reaching the EE",
     [] {
       eeHwRegister32(PgifReg::Info2) = 0xFFF12345;
       iopWriteMem32(kGp1, 0x10000003);
     },
     [] {
       EXPECT_EQ(iopReadMem32(kGp0), 0x12345u & 0x7FFFF);
       EXPECT_EQ(pgifCommandFifoCount(), 0u);
       EXPECT_EQ(eeHwRegister32(EeReg::IntcStat) & (1u << 15), 0u);
     }},
    {"get-info of an unknown sub-number keeps the latch",
     [] {
       eeHwRegister32(PgifReg::Info1) = 0xABCDE;
       iopWriteMem32(kGp1, 0x10000002);
       iopWriteMem32(kGp1, 0x10000007);
     },
     [] { EXPECT_EQ(iopReadMem32(kGp0), 0xABCDEu); }},
    {"a GP1 command raises EE line 15 and waits in the command FIFO",
     [] { iopWriteMem32(kGp1, 0x03000001); },
     [] {
       EXPECT_NE(eeHwRegister32(EeReg::IntcStat) & (1u << 15), 0u);
       EXPECT_EQ((pgifEeRead32(PgifReg::Control) >> 16) & 7, 1u);
       EXPECT_EQ(pgifEeRead32(PgifReg::CommandPort), 0x03000001u);
     }},
    {"the ninth GP1 command is dropped and the count reads 0",
     [] {
       for (uint32_t i = 0; i < 9; i++)
         iopWriteMem32(kGp1, 0x01000000 + i);
     },
     [] {
       EXPECT_EQ(pgifCommandFifoCount(), 8u);
       EXPECT_EQ((pgifEeRead32(PgifReg::Control) >> 16) & 7, 0u);
       for (uint32_t i = 0; i < 8; i++)
         EXPECT_EQ(pgifEeRead32(PgifReg::CommandPort), 0x01000000 + i);
       EXPECT_EQ(pgifEeRead32(PgifReg::CommandPort), 0u);
     }},
    {"the data FIFO holds 0x20000 words and drops the next",
     [] {
       for (uint32_t i = 0; i <= kPgifDataFifoSize; i++)
         iopWriteMem32(kGp0, i);
     },
     [] {
       EXPECT_EQ(pgifDataFifoCount(), kPgifDataFifoSize);
       EXPECT_EQ((pgifEeRead32(PgifReg::Control) >> 8) & 0x1F, 31u);
       EXPECT_EQ(pgifEeRead32(PgifReg::DataPort), 0u);
     }},
    {"GP0(1Fh) popped by the EE raises IOP line 1 and GP1(02h) clears the status bit",
     [] {
       iopWriteMem32(kGp0, 0x1F000000);
       iopWriteMem32(kGp1, 0x02000000);
     },
     [] {
       EXPECT_EQ(pgifEeRead32(PgifReg::DataPort), 0x1F000000u);
       EXPECT_NE(eeHwRegister32(PgifReg::GpuStatus) & (1u << 24), 0u);
       EXPECT_NE(iopHwRead32(IopHw::IStat) & 2, 0u);
       pgifEeRead32(PgifReg::CommandPort);
       EXPECT_EQ(eeHwRegister32(PgifReg::GpuStatus) & (1u << 24), 0u);
     }},
    {"the IOP's status read mirrors control bit 4 into bit 27",
     [] {
       pgifEeWrite32(PgifReg::GpuStatus, 0x14802000);
       pgifEeWrite32(PgifReg::Control, 0x10);
     },
     [] {
       EXPECT_EQ(iopReadMem32(kGp1), 0x1C802000u);
       pgifEeWrite32(PgifReg::Control, 0);
       EXPECT_EQ(iopReadMem32(kGp1), 0x14802000u);
     }},
    {"GP1(04h) sets the direction and the request bit",
     [] {
       pgifEeWrite32(PgifReg::GpuStatus, 1u << 28);
       iopWriteMem32(kGp1, 0x04000002);
     },
     [] {
       pgifEeRead32(PgifReg::CommandPort);
       EXPECT_EQ(eeHwRegister32(PgifReg::GpuStatus), (2u << 29) | (1u << 28) | (1u << 25));
     }},
  };
  for (const EdgeCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    pgifReset();
    eeHwRegister32(EeReg::IntcStat) = 0;
    iopHwWrite32(IopHw::IStat, 0);
    c.run();
    c.check();
  }
}

TEST_F(PgifTest, BlockTransferToGpuWaitsForTheEnableBit)
{
  for (uint32_t i = 0; i < 6; i++)
    iopWriteMem32(0x1000 + 4 * i, 0xA0 + i);
  StartChannel2(0x1000, 0x00030002, 0x01000201);
  EXPECT_EQ(pgifDataFifoCount(), 0u);
  EXPECT_TRUE(Busy());
  pgifEeWrite32(PgifReg::Control, 8);
  EXPECT_EQ(pgifDataFifoCount(), 6u);
  EXPECT_FALSE(Busy());
  // Three blocks of two: the block count is used up, the address moved on, no DMA interrupt.
  EXPECT_EQ(iopReadMem32(kBcr), 0x00000002u);
  EXPECT_EQ(iopReadMem32(kMadr), 0x1018u);
  EXPECT_EQ(Icr() & kIcrFlag2, 0u);
  for (uint32_t i = 0; i < 6; i++)
    EXPECT_EQ(pgifEeRead32(PgifReg::DataPort), 0xA0 + i);
}

TEST_F(PgifTest, BlockCountZeroMovesSixtyFiveThousandBlocks)
{
  ResetMemory(true);
  pgifEeWrite32(PgifReg::Control, 8);
  StartChannel2(0, 0x00000010, 0x01000201);
  uint32_t moved = 0;
  while (Busy() && moved <= 0x100000)
  {
    ASSERT_GT(pgifDataFifoCount(), 0u);
    pgifEeRead32(PgifReg::DataPort);
    moved++;
    pgifEeWrite32(PgifReg::Control, 8);
  }
  EXPECT_EQ(moved + pgifDataFifoCount(), 0x10000u * 16);
}

TEST_F(PgifTest, BlockTransferFromGpuCompletesAsTheEeSuppliesWords)
{
  StartChannel2(0x2000, 0x00020002, 0x01000200);
  for (uint32_t i = 0; i < 3; i++)
    pgifEeWrite32(PgifReg::DataPort, 0x500 + i);
  EXPECT_TRUE(Busy());
  EXPECT_EQ(Icr() & kIcrFlag2, 0u);
  u128 last = u128::From64(0x0000060100000600ull, 0x0000060300000602ull);
  pgifEeWrite128(PgifReg::DataPort, last);
  EXPECT_FALSE(Busy());
  EXPECT_NE(Icr() & kIcrFlag2, 0u);
  const uint32_t expected[] = {0x500, 0x501, 0x502, 0x600};
  for (uint32_t i = 0; i < 4; i++)
    EXPECT_EQ(iopReadMem32(0x2000 + 4 * i), expected[i]);
  // Words beyond the transfer stay in the FIFO.
  EXPECT_EQ(pgifDataFifoCount(), 3u);
}

TEST_F(PgifTest, LinkedListSendsPacketsAndEndsAtTheEndMarker)
{
  // 0x100: two words, then 0x200; 0x200: one word, end of list.
  iopWriteMem32(0x100, 0x02000200);
  iopWriteMem32(0x104, 0x11);
  iopWriteMem32(0x108, 0x22);
  iopWriteMem32(0x200, 0x01FFFFFF);
  iopWriteMem32(0x204, 0x33);
  pgifEeWrite32(PgifReg::Control, 8);
  StartChannel2(0x100, 0, 0x01000401);
  EXPECT_FALSE(Busy());
  EXPECT_EQ(iopReadMem32(kMadr), 0xFFFFFFu);
  EXPECT_NE(Icr() & kIcrFlag2, 0u);
  u128 words = pgifEeRead128(PgifReg::DataPort);
  EXPECT_EQ(words.u32[0], 0x11u);
  EXPECT_EQ(words.u32[1], 0x22u);
  EXPECT_EQ(words.u32[2], 0x33u);
  EXPECT_EQ(words.u32[3], 0u);
}

TEST_F(PgifTest, LinkedListFromGpuIsRefused)
{
  StartChannel2(0x100, 0, 0x01000400);
  EXPECT_TRUE(Busy());
  EXPECT_EQ(pgifDataFifoCount(), 0u);
}

TEST_F(PgifTest, SelfLinkedEmptyPacketReturnsFromThePumpAndEndsWhenRewritten)
{
  iopWriteMem32(0x300, 0x00000300);
  pgifEeWrite32(PgifReg::Control, 8);
  StartChannel2(0x300, 0, 0x01000401);
  EXPECT_TRUE(Busy());
  EXPECT_EQ(pgifDataFifoCount(), 0u);
  // The guest points the packet at the end marker; the next pump finishes the list.
  iopWriteMem32(0x300, 0x00FFFFFF);
  pgifEeWrite32(PgifReg::Control, 8);
  EXPECT_FALSE(Busy());
  EXPECT_NE(Icr() & kIcrFlag2, 0u);
}

TEST_F(PgifTest, ResetEmptiesTheFifosAndKeepsTheInfoRegisters)
{
  eeHwRegister32(PgifReg::Info3) = 0x1234;
  iopWriteMem32(kGp0, 1);
  iopWriteMem32(kGp1, 0x01000000);
  pgifEeWrite32(PgifReg::Control, 0x18);
  pgifReset();
  EXPECT_EQ(pgifDataFifoCount(), 0u);
  EXPECT_EQ(pgifCommandFifoCount(), 0u);
  EXPECT_EQ(pgifEeRead32(PgifReg::Control), 0u);
  EXPECT_EQ(pgifEeRead32(PgifReg::Info3), 0x1234u);
}

} // namespace
