// The IOP hardware pages: the interrupt controller's registers, ICR and ICR2 with the DMA
// interrupt, the root counters' windows, the console byte, the page-3 constant and FireWire.
#include "IopTestMachine.h"

#include "common/Logger.h"
#include "common/OutputCapture.h"
#include "common/TraceChannels.h"
#include "vemux/IOP/IopCounters.h"
#include "vemux/IOP/IopDmaIrq.h"
#include "vemux/IOP/IopHwPages.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class IopHwRegistersTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
  }
};

TEST_F(IopHwRegistersTest, InterruptControllerRegistersFollowTheirWriteAndReadRules)
{
  iopHwWrite32(IopHw::ICtrl, 1);
  EXPECT_EQ(iopReadMem32(0x1F801078), 1u);
  EXPECT_EQ(iopReadMem32(0x1F801078), 0u);

  iopHwWrite32(IopHw::IMask, 0xFFFF0000);
  iopWriteMem16(0x1F801074, 0x0001);
  EXPECT_EQ(iopHwRead32(IopHw::IMask), 1u);

  iopHwWrite32(IopHw::IStat, 0x00010001);
  iopWriteMem32(0x1F801070, 0xFFFFFFFF);
  EXPECT_EQ(iopHwRead32(IopHw::IStat), 0x0001000Du);
  iopWriteMem32(0x1F801070, ~1u);
  EXPECT_EQ(iopHwRead32(IopHw::IStat), 0x0001000Cu);
  iopWriteMem16(0x1F801070, 0xFFFF);
  EXPECT_EQ(iopHwRead32(IopHw::IStat), 0x0000000Cu);
}

struct IcrCase
{
  const char* what;
  uint32_t offset;
  uint32_t width;
  uint32_t before;
  uint32_t value;
  uint32_t after;
  bool line3;
};

constexpr IcrCase kIcrCases[] = {
  {"channel 2 enabled and flagged under master enable", 0x10F4, 32, 0x04000000, 0x00840000, 0x84840000, true},
  {"enabled but not flagged", 0x10F4, 32, 0x00000000, 0x00840000, 0x00840000, false},
  {"a 1 clears the flag", 0x10F4, 32, 0x84840000, 0x04840000, 0x00840000, false},
  {"master flag kept without a reason", 0x10F4, 32, 0x80000000, 0x00000000, 0x00000000, false},
  {"force by bit 15", 0x10F4, 16, 0x00000000, 0x8000, 0x80008000, true},
  {"16-bit write clears the enables, keeps the flags", 0x10F4, 16, 0x04FF0000, 0x0012, 0x04000012, false},
  {"ICR2 channel 7 enabled and flagged", 0x1574, 32, 0x01000000, 0x00810000, 0x81810000, true},
  {"ICR2 SIF0 flag alone", 0x1574, 32, 0x04000000, 0x00800000, 0x84800000, true},
};

TEST_F(IopHwRegistersTest, IcrWritesSetFlagsAndMasterBitsByTheTable)
{
  for (const IcrCase& c : kIcrCases)
  {
    SCOPED_TRACE(c.what);
    iopHwWrite32(c.offset, c.before);
    iopHwWrite32(IopHw::IStat, 0);
    if (c.width == 32)
      iopWriteMem32(0x1F800000 | c.offset, c.value);
    else
      iopWriteMem16(0x1F800000 | c.offset, static_cast<uint16_t>(c.value));
    EXPECT_EQ(iopHwRead32(c.offset), c.after);
    EXPECT_EQ((iopHwRead32(IopHw::IStat) >> 3) & 1, c.line3 ? 1u : 0u);
  }
}

TEST_F(IopHwRegistersTest, FinishedChannelsFlagOnlyWhenEnabledExceptSif)
{
  iopHwWrite32(0x10F4, 0x00800000 | (1u << 18));
  iopRaiseDmaIcrIrq(4);
  EXPECT_EQ(iopHwRead32(0x10F4), 0x00840000u);
  EXPECT_EQ(iopHwRead32(IopHw::IStat), 0u);
  iopRaiseDmaIcrIrq(2);
  EXPECT_EQ(iopHwRead32(0x10F4), 0x84840000u);
  EXPECT_EQ(iopHwRead32(IopHw::IStat), 8u);

  iopHwWrite32(0x1574, 0);
  iopRaiseDmaIcr2Irq(3);
  EXPECT_EQ(iopHwRead32(0x1574), 0x08000000u);
  iopRaiseDmaIcr2Irq(0);
  EXPECT_EQ(iopHwRead32(0x1574), 0x08000000u);
}

TEST_F(IopHwRegistersTest, CounterWindowsReachTheCountersAndHalfStoresAreWholeWords)
{
  iopWriteMem16(0x1F801488, 0x1234);
  EXPECT_EQ(iopCounters[3].target, 0x1234u);
  iopWriteMem16(0x1F80148A, 0x0002);
  EXPECT_EQ(iopCounters[3].target, 0x20000u);
  EXPECT_EQ(iopReadMem32(0x1F801488), 0x20000u);
  iopWriteMem32(0x1F801114, 0x58);
  EXPECT_EQ(iopReadMem16(0x1F801114), 0x458u);
  iopWriteMem16(0x1F801120, 7);
  EXPECT_EQ(iopCounters[2].count, 7u);
  // The 16-bit store of a CHCR is a whole word.
  iopHwWrite32(0x1528, 0xFFFFFFFF);
  iopWriteMem16(0x1F801528, 0x0201);
  EXPECT_EQ(iopHwRead32(0x1528), 0x0201u);
}

TEST_F(IopHwRegistersTest, ConsoleByteMakesLinesAndPage3AnswersItsConstant)
{
  EXPECT_EQ(iopReadMem8(0x1F803204), 0x7Cu);
  EXPECT_EQ(iopReadMem8(0x1F803100), 0u);
  g_ConsoleChannels.iop_out.enabled = true;
  Logger::EnableTimestamps(false);
  Logger::SetConsoleSinkLevel(3);
  const CapturedOutput output = CaptureOutput([] {
    for (const uint8_t byte : std::vector<uint8_t>{'A', 0x0D, 0x0A, 'B', 0x0A})
      iopWriteMem8(0x1F80380C, byte);
  });
  Logger::SetConsoleSinkLevel(0);
  Logger::EnableTimestamps(true);
  g_ConsoleChannels.iop_out.enabled = false;
  // Two lines: "A" then "B", nothing between them.
  const size_t a = output.out.find('A');
  const size_t b = output.out.find('B');
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_EQ(std::count(output.out.begin(), output.out.end(), '\n'), 2);
}

TEST_F(IopHwRegistersTest, FirewirePhyWritesAndReads)
{
  ASSERT_EQ(fwOpen(), 0);
  EXPECT_EQ(iopReadMem32(0x1F808400), 0xFFC00001u);
  iopWriteMem32(0x1F808414, 0x40000A55);
  EXPECT_EQ(iopReadMem32(0x1F808414), 0u);
  iopWriteMem32(0x1F808424, 1u << 30);
  iopWriteMem32(0x1F808414, 0x8A000000);
  EXPECT_EQ(iopReadMem32(0x1F808414), 0x0A000A55u);
  EXPECT_EQ(iopReadMem32(0x1F808420), 1u << 30);
  EXPECT_EQ(iopHwRead32(IopHw::IStat), 1u << 24);
  iopWriteMem32(0x1F808410, 0x1234);
  EXPECT_EQ(iopReadMem32(0x1F808410), 8u);
  // The last offsets of the buffer, through the stub itself.
  fwWrite32(0x1F80FFFD, 0xAABBCCDD);
  EXPECT_EQ(fwRead32(0x1F80FFFD), 0xAABBCCDDu);
  fwClose();
}

} // namespace
