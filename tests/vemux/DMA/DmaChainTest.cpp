// The step through a DMA source chain after each tag, with and without the address stack of CALL
// and RET, and the tag address after a CNT tag's data.
#include "GifChannel.h"
#include "vemux/DMA/DmaChannel.h"
#include "vemux/EE/EeHwRegisters.h"

#include "common/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Registers
{
  uint32_t chcr, madr, qwc, tadr, asr0, asr1;
};

bool operator==(const Registers& a, const Registers& b)
{
  return a.chcr == b.chcr && a.madr == b.madr && a.qwc == b.qwc && a.tadr == b.tadr && a.asr0 == b.asr0 &&
         a.asr1 == b.asr1;
}

std::ostream& operator<<(std::ostream& out, const Registers& r)
{
  return out << std::hex << "chcr " << r.chcr << " madr " << r.madr << " qwc " << r.qwc << " tadr " << r.tadr
             << " asr0 " << r.asr0 << " asr1 " << r.asr1;
}

// CHCR with a running chain and an address-stack depth.
constexpr uint32_t Chcr(uint32_t depth)
{
  return 0x104 | (depth << 4);
}

struct StepCase
{
  const char* what;
  bool call_stack;
  uint32_t id;
  Registers before;
  bool ends;
  Registers after;
};

// MADR and QWC hold the tag's address and count when a step starts.
const StepCase kStepCases[] = {
  {"call at depth 0 pushes the address after the data into ASR0 and jumps to ADDR", true, 5,
   {Chcr(0), 0x2000, 3, 0x1000, 0, 0}, false, {Chcr(1), 0x1010, 3, 0x2000, 0x1040, 0}},
  {"ret at depth 1 pops ASR0 and clears it", true, 6,
   {Chcr(1), 0x9999, 0, 0x3000, 0x1040, 0}, false, {Chcr(0), 0x3010, 0, 0x1040, 0, 0}},
  {"call at depth 1 pushes into ASR1", true, 5,
   {Chcr(1), 0x5000, 1, 0x2000, 0x1040, 0}, false, {Chcr(2), 0x2010, 1, 0x5000, 0x1040, 0x2020}},
  {"ret at depth 2 pops ASR1", true, 6,
   {Chcr(2), 0, 0, 0x5000, 0x1040, 0x2020}, false, {Chcr(1), 0x5010, 0, 0x2020, 0x1040, 0}},
  {"a third call overflows: the chain ends with TADR still at the call tag", true, 5,
   {Chcr(2), 0x7000, 2, 0x6000, 1, 2}, true, {Chcr(2), 0x6010, 2, 0x6000, 1, 2}},
  {"ret with an empty stack ends the chain", true, 6,
   {Chcr(0), 0x7000, 0, 0x6000, 0, 0}, true, {Chcr(0), 0x6010, 0, 0x6000, 0, 0}},
  {"ret at depth 3 ends the chain too", true, 6,
   {Chcr(3), 0x7000, 0, 0x6000, 5, 6}, true, {Chcr(3), 0x6010, 0, 0x6000, 5, 6}},
  {"end leaves TADR at the end tag", true, 7,
   {Chcr(0), 0x7000, 4, 0x6000, 0, 0}, true, {Chcr(0), 0x6010, 4, 0x6000, 0, 0}},
  {"refe moves TADR past it and ends", true, 0,
   {Chcr(0), 0x7000, 4, 0x6000, 0, 0}, true, {Chcr(0), 0x7000, 4, 0x6010, 0, 0}},
  {"cnt: the data follows the tag", true, 1,
   {Chcr(0), 0x7000, 4, 0x6000, 0, 0}, false, {Chcr(0), 0x6010, 4, 0x6010, 0, 0}},
  {"next: the data follows the tag, the next tag is at ADDR", true, 2,
   {Chcr(0), 0x7000, 4, 0x6000, 0, 0}, false, {Chcr(0), 0x6010, 4, 0x7000, 0, 0}},
  {"ref keeps the data at ADDR", true, 3,
   {Chcr(0), 0x7000, 4, 0x6000, 0, 0}, false, {Chcr(0), 0x7000, 4, 0x6010, 0, 0}},
  {"refs likewise", true, 4,
   {Chcr(0), 0x7000, 4, 0x6000, 0, 0}, false, {Chcr(0), 0x7000, 4, 0x6010, 0, 0}},
  {"an ID above 7 changes nothing", true, 8,
   {Chcr(1), 0x7000, 4, 0x6000, 1, 2}, false, {Chcr(1), 0x7000, 4, 0x6000, 1, 2}},
  {"without the stack a call ends the chain untouched", false, 5,
   {Chcr(0), 0x2000, 3, 0x1000, 0, 0}, true, {Chcr(0), 0x2000, 3, 0x1000, 0, 0}},
  {"without the stack a ret ends the chain untouched", false, 6,
   {Chcr(1), 0x2000, 3, 0x1000, 0x40, 0}, true, {Chcr(1), 0x2000, 3, 0x1000, 0x40, 0}},
  {"without the stack an ID above 7 ends the chain", false, 9,
   {Chcr(0), 0x2000, 3, 0x1000, 0, 0}, true, {Chcr(0), 0x2000, 3, 0x1000, 0, 0}},
  {"without the stack cnt steps as with it", false, 1,
   {Chcr(0), 0x7000, 4, 0x6000, 0, 0}, false, {Chcr(0), 0x6010, 4, 0x6010, 0, 0}},
  {"without the stack next steps as with it", false, 2,
   {Chcr(0), 0x7000, 4, 0x6000, 0, 0}, false, {Chcr(0), 0x6010, 4, 0x7000, 0, 0}},
  {"without the stack end ends as with it", false, 7,
   {Chcr(0), 0x7000, 4, 0x6000, 0, 0}, true, {Chcr(0), 0x6010, 4, 0x6000, 0, 0}},
  {"without the stack refe ends as with it", false, 0,
   {Chcr(0), 0x7000, 4, 0x6000, 0, 0}, true, {Chcr(0), 0x7000, 4, 0x6010, 0, 0}},
};

class DmaChainTest : public ::testing::Test
{
protected:
  DmaChainTest() { std::memset(eeHwRegs, 0, sizeof(eeHwRegs)); }

  EeDmaChannelRegs& channel = eeDmaChannel(kGif);

  void Load(const Registers& r)
  {
    channel.CHCR = r.chcr;
    channel.MADR = r.madr;
    channel.QWC = r.qwc;
    channel.TADR = r.tadr;
    channel.ASR0 = r.asr0;
    channel.ASR1 = r.asr1;
  }
  Registers Current() const
  {
    return {channel.CHCR, channel.MADR, channel.QWC, channel.TADR, channel.ASR0, channel.ASR1};
  }
};

TEST_F(DmaChainTest, TheChannelIsItsRegistersInTheHardwareBlock)
{
  channel.TADR = 0x1234;
  channel.ASR1 = 0x5678;
  EXPECT_EQ(eeHwRegister32(kGif + 0x30), 0x1234u);
  EXPECT_EQ(eeHwRegister32(kGif + 0x50), 0x5678u);
}

TEST_F(DmaChainTest, EachTagMovesTheAddressesAsItsIdSays)
{
  for (const StepCase& c : kStepCases)
  {
    SCOPED_TRACE(c.what);
    LogRecorder log;
    Load(c.before);
    const bool ends = c.call_stack ? channel.StepChainWithCallStack(c.id) : channel.StepChain(c.id);
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(Current(), c.after);
    const bool overflow = c.call_stack && c.id == 5 && ((c.before.chcr >> 4) & 3) >= 2;
    EXPECT_EQ(log.Text().find("Call Stack Overflow (report if it fixes/breaks anything)") != std::string::npos,
              overflow);
  }
}

TEST_F(DmaChainTest, CallThenReturnComesBackAfterTheCalledData)
{
  // Tag at 0x1000 calls 0x2000 with 3 quadwords of data; the called chain returns from 0x2040.
  Load({Chcr(0), 0x2000, 3, 0x1000, 0, 0});
  EXPECT_FALSE(channel.StepChainWithCallStack(5));
  channel.TADR = 0x2040;
  channel.QWC = 0;
  EXPECT_FALSE(channel.StepChainWithCallStack(6));
  EXPECT_EQ(channel.TADR, 0x1040u);
  EXPECT_EQ(channel.MADR, 0x2050u);
  EXPECT_EQ((channel.CHCR >> 4) & 3, 0u);
}

struct SyncCase
{
  const char* what;
  uint32_t chcr;
  bool moves;
};

const SyncCase kSyncCases[] = {
  {"running chain after cnt", 0x10000104, true},
  {"the stack depth, direction and transfer bits do not matter", 0x1ABC0135, true},
  {"stopped", 0x10000004, false},
  {"normal mode", 0x10000100, false},
  {"interleave mode", 0x10000108, false},
  {"the last tag was next", 0x20000104, false},
  {"the last tag was end", 0x70000104, false},
};

TEST_F(DmaChainTest, SyncAfterCntMovesTadrOnlyForARunningChainAfterCnt)
{
  for (const SyncCase& c : kSyncCases)
  {
    SCOPED_TRACE(c.what);
    Load({c.chcr, 0x8000, 0, 0x4000, 0, 0});
    channel.SyncTagAddressAfterCnt();
    EXPECT_EQ(channel.TADR, c.moves ? 0x8000u : 0x4000u);
    EXPECT_EQ(channel.MADR, 0x8000u);
  }
}

} // namespace
