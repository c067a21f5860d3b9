// The scratchpad channels' own rules beside the model: where their addresses land, how the VUs
// are settled before VU memory is touched, SPR0 waking an MFIFO drain, an untranslatable block
// retried at the next event test, and the "SPRdma" section round-tripped mid-transfer.
#include "DmaMachineFixture.h"

#include "common/LogRecorder.h"
#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/DmaCopy.h"
#include "vemux/DMA/GifDma.h"
#include "vemux/DMA/MfifoRing.h"
#include "vemux/DMA/SprDma.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/State/SaveState.h"

#include <string>

namespace {

// The VU units as a DMA sees them, recording what it asks of them.
class RecordingUnits : public EeUnitLinks
{
public:
  RecordingUnits() { Ee::SetUnitLinks(this); }
  ~RecordingUnits() override { Ee::SetUnitLinks(nullptr); }

  uint32_t VpuStat() override { return vpuStat; }
  bool Vu1ThreadInUse() override { return thread; }
  void FinishVu0Program() override { calls += "finish0 "; }
  void RunVu1Cycles(uint32_t cycles) override { calls += "run1:" + std::to_string(cycles) + " "; }
  uint64_t Vu1Cycle() override { return 777; }
  void CatchUpVu(uint32_t unit) override { calls += "catchup" + std::to_string(unit) + " "; }
  void WaitVu1ThreadIdle() override { calls += "wait1 "; }
  void DiscardVuMicroCode(uint32_t unit, uint32_t offset, uint32_t size) override
  {
    calls += "discard" + std::to_string(unit) + ":" + std::to_string(offset) + "+" + std::to_string(size) + " ";
  }

  uint32_t vpuStat = 0;
  bool thread = false;
  std::string calls;
};

struct VuCase
{
  const char* name;
  uint32_t address, qwc;
  bool write;
  uint32_t vpuStat;
  bool thread;
  const char* calls;
  const char* warning;
};

constexpr VuCase kVuCases[] = {
  {"VU0 data, idle units", 0x11004100, 4, true, 0, false, "", nullptr},
  {"VU0 data crossing its mirror", 0x11004F80, 16, true, 0, false, "",
   "Warning! SPR0 Crossing in to VU0 Mem Mirror address! Start MADR = 11004f80, End MADR = 11005080"},
  {"VU0 micro read crossing its mirror", 0x11000F00, 32, false, 0, false, "",
   "Warning! SPR1 Crossing in to VU0 Micro Mirror address!"},
  {"VU0 running: finished, VU1 catches up, micro code dropped", 0x11000100, 4, true, 1, false,
   "finish0 catchup1 discard0:256+64 ", nullptr},
  {"VU1 data, VU1 running without a thread", 0x1100C000, 8, true, 0x100, false, "run1:3000000 catchup0 ", nullptr},
  {"VU1 data written, VU1 running on its thread", 0x1100C000, 8, true, 0x100, true, "", nullptr},
  {"VU1 data read, VU1 running on its thread", 0x1100C000, 8, false, 0x100, true, "wait1 catchup0 ", nullptr},
  {"VU1 micro written: its code dropped", 0x11008100, 2, true, 0, false, "discard1:256+32 ", nullptr},
  {"VU1 micro read", 0x11008100, 2, false, 0, false, "", nullptr},
  {"outside the VU window", 0x00100000, 4, true, 0x101, false, "", nullptr},
};

using SprChannelTest = DmaMachineTest;

TEST_F(SprChannelTest, VuUnitsAreSettledBeforeTheirMemoryIsTouched)
{
  for (const VuCase& c : kVuCases)
  {
    SCOPED_TRACE(c.name);
    RecordingUnits units;
    units.vpuStat = c.vpuStat;
    units.thread = c.thread;
    eeCpuRegs.cycle = 5;
    LogRecorder log(4);
    sprPrepareVuAccess(c.address, c.qwc, c.write);
    EXPECT_EQ(units.calls, c.calls);
    const bool vu1_caught_up = std::string(c.calls).find("catchup0") != std::string::npos;
    EXPECT_EQ(eeCpuRegs.cycle, vu1_caught_up ? 777u : 5u);
    const std::string text = log.Text();
    if (c.warning)
      EXPECT_NE(text.find(c.warning), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("Crossing"), std::string::npos) << text;
  }
}

struct TranslateCase
{
  const char* name;
  uint32_t address;
  bool write;
  int area;  // 0 RAM, 1 scratchpad, 2 zero-read, 3 zero-write, 4-7 VU0 micro/data, VU1 micro/data, -1 none
  uint32_t offset;
};

constexpr TranslateCase kTranslateCases[] = {
  {"scratchpad by bits 28-30", 0x70001234, false, 1, 0x1230},
  {"scratchpad with bit 31 too", 0xF0003FF0, true, 1, 0x3FF0},
  {"RAM", 0x00100010, false, 0, 0x100010},
  {"RAM through its 0x20000000 alias", 0x20000100, true, 0, 0x100},
  {"past RAM reads the zero-read area", 0x0C000000, false, 2, 0},
  {"past RAM writes the zero-write area", 0x0C000000, true, 3, 0},
  {"VU0 micro", 0x11000010, true, 4, 0x10},
  {"VU0 micro mirror", 0x11001010, true, 4, 0x10},
  {"VU0 data mirror", 0x11005FF0, false, 5, 0xFF0},
  {"VU1 micro", 0x11008010, true, 6, 0x10},
  {"VU1 data", 0x1100FFF0, false, 7, 0x3FF0},
  {"the scratchpad window of other channels is not the scratchpad's", 0x10001000, false, -1, 0},
  {"past the VU window", 0x11010000, false, -1, 0},
  {"I/O space", 0x12000000, true, -1, 0},
};

TEST_F(SprChannelTest, AddressesLandWhereTheScratchpadChannelsSeeThem)
{
  const uint8_t* areas[] = {eeMemBase,
                            eeMemBase + kEeScratchpadOffset,
                            eeMemBase + kEeZeroReadOffset,
                            eeMemBase + kEeZeroWriteOffset,
                            vuMemory(kVu0MicroOffset),
                            vuMemory(kVu0DataOffset),
                            vuMemory(kVu1MicroOffset),
                            vuMemory(kVu1DataOffset)};
  for (const TranslateCase& c : kTranslateCases)
  {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    const uint8_t* host = sprTranslateAddress(c.address, c.write);
    if (c.area < 0)
    {
      EXPECT_EQ(host, nullptr);
      EXPECT_NE(log.Text().find("*VEMUX*: DMA error"), std::string::npos);
    }
    else
      EXPECT_EQ(host, areas[c.area] + c.offset);
  }
}

TEST_F(SprChannelTest, Vu1MemoryWaitsForTheVu1ThreadFirst)
{
  RecordingUnits units;
  units.thread = true;
  LogRecorder log(4);
  EXPECT_EQ(sprTranslateAddress(0x1100C000, false), vuMemory(kVu1DataOffset));
  EXPECT_EQ(units.calls, "wait1 ");
  EXPECT_NE(log.Text().find("MTVU: SPR Accessing VU1 Memory"), std::string::npos);
  units.calls.clear();
  sprTranslateAddress(0x11004000, false);
  EXPECT_EQ(units.calls, "");
}

TEST_F(SprChannelTest, AFinishedRingBlockWakesTheWaitingGifDrain)
{
  gifResetDma();
  gifDmaState.ringState = kMfifoRingEmpty;
  WriteDmaRegister(EeReg::DmacCtrl, 1 | 3u << 2);
  WriteDmaRegister(0x1000E050, 0x10000);
  WriteDmaRegister(0x1000E040, 0xFF0);
  WriteDmaRegister(0x1000D010, 0x10100);
  WriteDmaRegister(0x1000D020, 4);
  WriteDmaRegister(0x1000D000, 0x100);
  EXPECT_NE(eeCpuRegs.pendingEvents & (1u << kEeEventGifMfifo), 0u);
  EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventGifMfifo], 8);
  EXPECT_EQ(gifDmaState.ringState, 0u);
  gifResetDma();
}

// A block whose address does not translate waits for the next event test: the stall mark keeps
// the scheduler from running it again at once within the test.
TEST_F(SprChannelTest, AnUntranslatableBlockIsRetriedAtTheNextEventTest)
{
  WriteDmaRegister(0x1000D010, 0x12000000);
  WriteDmaRegister(0x1000D020, 4);
  WriteDmaRegister(0x1000D000, 0x100);
  EXPECT_NE(eeCpuRegs.pendingEvents & (1u << kEeEventScratchpadOutDma), 0u);
  EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventScratchpadOutDma], -2);
  EXPECT_NE(eeCpuRegs.dmaStalledEvents & (1u << kEeEventScratchpadOutDma), 0u);
  eeDmaChannel(0x1000D000).MADR = 0x100000;
  RunEvent(kEeEventScratchpadOutDma, sprOutDmaEvent);
  EXPECT_EQ(eeDmaChannel(0x1000D000).CHCR & 0x100, 0u);
  EXPECT_EQ(eeCpuRegs.dmaStalledEvents & (1u << kEeEventScratchpadOutDma), 0u);
}

std::vector<uint8_t> SaveSpr()
{
  std::vector<uint8_t> data;
  memSavingState saving(data);
  EXPECT_TRUE(sprFreezeDmaState(saving));
  return data;
}

// Saved after a first block whose finished flag matters for the next step, then run to the end
// twice: straight on, and after loading over scrambled flags.
TEST_F(SprChannelTest, ATransferSavedBetweenBlocksEndsAlike)
{
  struct Case
  {
    const char* name;
    uint32_t base;
    int32_t event;
    void (*handler)();
  };
  static const Case kCases[] = {
    {"SPR0 normal split at the scratchpad end", 0x1000D000, kEeEventScratchpadOutDma, sprOutDmaEvent},
    {"SPR1 end tag of 1100 quadwords", 0x1000D400, kEeEventScratchpadInDma, sprInDmaEvent},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    for (uint32_t i = 0; i < 0x4000; i += 4)
      *reinterpret_cast<uint32_t*>(dmaScratchpad(i)) = 0x50000000 + i;
    const uint32_t end_tag[4] = {1100 | 7u << 28, 0, 0, 0};
    std::memcpy(eeMemBase + 0x3000, end_tag, sizeof(end_tag));
    for (uint32_t i = 0; i < 1100 * 16; i += 4)
      *reinterpret_cast<uint32_t*>(eeMemBase + 0x3010 + i) = 0x70000000 + i;
    if (c.base == 0x1000D000)
    {
      WriteDmaRegister(0x1000D010, 0x100000);
      WriteDmaRegister(0x1000D020, 100);
      WriteDmaRegister(0x1000D080, 0x3F00);
      WriteDmaRegister(0x1000D000, 0x100);
    }
    else
    {
      WriteDmaRegister(0x1000D430, 0x3000);
      WriteDmaRegister(0x1000D480, 0x200);
      WriteDmaRegister(0x1000D400, 0x105);
    }
    const std::vector<uint8_t> state = SaveSpr();
    const std::vector<uint8_t> registers(eeHwRegs, eeHwRegs + kEeHwBlockSize);
    const EeCpuRegisters cpu = eeCpuRegs;

    const std::vector<int32_t> straight_delays = RunEvent(c.event, c.handler);
    const std::vector<uint8_t> straight(eeHwRegs, eeHwRegs + kEeHwBlockSize);
    const std::vector<uint8_t> scratchpad(dmaScratchpad(0), dmaScratchpad(0) + 0x4000);
    const std::vector<uint8_t> ram(eeMemBase + 0x100000, eeMemBase + 0x100000 + 100 * 16);

    std::memcpy(eeHwRegs, registers.data(), kEeHwBlockSize);
    eeCpuRegs = cpu;
    sprOutFinished = !sprOutFinished;
    sprInFinished = !sprInFinished;
    std::vector<uint8_t> copy = state;
    memLoadingState loading(copy);
    ASSERT_TRUE(sprFreezeDmaState(loading));
    EXPECT_EQ(RunEvent(c.event, c.handler), straight_delays);
    EXPECT_TRUE(std::vector<uint8_t>(eeHwRegs, eeHwRegs + kEeHwBlockSize) == straight);
    EXPECT_TRUE(std::vector<uint8_t>(dmaScratchpad(0), dmaScratchpad(0) + 0x4000) == scratchpad);
    EXPECT_TRUE(std::vector<uint8_t>(eeMemBase + 0x100000, eeMemBase + 0x100000 + 100 * 16) == ram);
    EXPECT_EQ(eeHwRegister32(c.base) & 0x100, 0u);
  }
}

} // namespace
