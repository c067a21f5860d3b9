// The command processor's waits, stops, interrupts and errors as one table: a packet fed by DMA
// (the channel running, so the unit stalls) or through the FIFO port (the port keeps what a
// waiting command has not taken), an optional action afterwards, and the STAT, ERR, interrupt,
// stall and consumed-word state that must follow.
#include "VifMachineFixture.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/VU/VuProgramControl.h"

namespace {

constexpr uint32_t kGifStat = 0x10003020;
constexpr uint32_t kIntcStat = 0x1000F000;
constexpr uint32_t kI = 0x80000000;
constexpr uint32_t kNop = 0x00000000;
constexpr uint32_t kFbrstRst = 1, kFbrstFbk = 2, kFbrstStc = 8;

constexpr uint32_t Code(uint32_t cmd, uint32_t imm = 0, uint32_t num = 0)
{
  return (cmd << 24) | (num << 16) | imm;
}

uint32_t RegisterAddress(uint32_t unit, uint32_t offset)
{
  return kVifRegisterBase[unit] + offset;
}

void WriteFbrst(uint32_t unit, uint32_t value)
{
  const uint32_t address = RegisterAddress(unit, 0x10);
  if (unit == 0 ? vif0RegisterWrite(address, value) : vif1RegisterWrite(address, value))
    eeHwRegister32(address) = value;
}

// A program of a few pairs ending with the E bit, at instruction 0 of the unit's micro memory.
void WriteShortProgram(int unit)
{
  const uint32_t pairs[] = {Lower::kNop, Upper::kNop, Lower::kNop, Upper::kNop, Lower::kNop, Upper::kNop | UpperBits::E,
                            Lower::kNop, Upper::kNop};
  std::memcpy(vuRegisterFiles[unit].microMem, pairs, sizeof(pairs));
}

// VU1 running that program (not yet caught up).
void RunVu1Program()
{
  WriteShortProgram(1);
  vuControl(vu1Regs, VuReg::Tpc) = 0;
  vu1Interpreter.SetStartAddress(0);
  vpuStat() |= VpuStat::Vu1Running;
}

void FinishVu1AndResume()
{
  vu1FinishMicroProgram(false);
  vifResumeFifo(1);
}

struct Scenario
{
  const char* name;
  uint32_t unit;
  bool dma;
  uint32_t err;
  std::vector<uint32_t> words;
  void (*before)();
  void (*after)();
  // DMA: words the transfer consumed; FIFO: words the port still holds.
  uint32_t consumed;
  uint32_t statMask;
  uint32_t stat;
  uint32_t intc;
  int32_t irqPending;
  bool stalled;
  int32_t stallReason;
  // One more register to check (absolute EE address), 0 for none.
  uint32_t checkAddress;
  uint32_t checkValue;
};

void None() {}

// STAT bits: VPS 0-1, VEW 2, VGW 3, MRK 6, VSS 8, VFS 9, VIS 10, INT 11, ER1 13.
constexpr uint32_t kWatched = 0x2F4F;

const Scenario kScenarios[] = {
    {"I bit stalls DMA once its command has ended", 1, true, 0, {kNop | kI, Code(0x01, 0x0404)}, None, None,
     1, kWatched, 3, 0, 1, true, kVifStallInterrupt, 0, 0},
    {"I bit through the FIFO raises VIS and INT and holds the rest", 1, false, 0,
     {kNop | kI, Code(0x01, 0x0404), Code(0x07, 5), kNop}, None, None,
     3, kWatched, 0xC00 | 2, 0x20, 0, false, 0, 0, 0},
    {"STC resumes after an I-bit stop", 1, false, 0, {kNop | kI, Code(0x01, 0x0404), Code(0x07, 5), kNop}, None,
     [] { WriteFbrst(1, kFbrstStc); }, 0, kWatched, 0x40, 0x20, 0, false, 0, RegisterAddress(1, 0x30), 5},
    {"I bit on MARK raises INT but not VIS and goes on", 0, false, 0, {Code(0x07, 7) | kI, Code(0x01, 0x0202), kNop, kNop},
     None, None, 0, kWatched, 0x840, 0x10, 0, false, 0, RegisterAddress(0, 0x40), 0x0202},
    {"ERR.MII ignores the I bit", 1, false, 1, {kNop | kI, Code(0x01, 0x0303), kNop, kNop}, None, None,
     0, kWatched, 0, 0, 0, false, 0, RegisterAddress(1, 0x40), 0x0303},
    {"invalid code sets ER1 and stalls DMA", 0, true, 0, {Code(0x02, 1), Code(0x01, 0x0101)}, None, None,
     1, kWatched, 0x2003, 0, 0, true, kVifStallInterrupt, 0, 0},
    {"ERR.ME1 skips invalid codes", 0, true, 4, {Code(0x08), Code(0x01, 0x0101)}, None, None,
     2, kWatched, 3, 0, 0, false, 0, RegisterAddress(0, 0x40), 0x0101},
    {"invalid code with the I bit drops the interrupt", 1, true, 0, {Code(0x7B) | kI, Code(0x01, 0x0101)}, None, None,
     1, kWatched, 0x2003, 0, 0, true, kVifStallInterrupt, 0, 0},
    {"STMOD keeps two bits", 0, true, 0, {Code(0x05, 0xFFFF)}, None, None, 1, kWatched, 3, 0, 0, false, 0,
     RegisterAddress(0, 0x50), 3},
    {"ITOP overrun masks ITOPS at MSCAL (VIF0)", 0, true, 0, {Code(0x04, 0x1FF), Code(0x14)}, [] { WriteShortProgram(0); },
     None, 2, kWatched, 3, 0, 0, false, 0, RegisterAddress(0, 0xD0), 0xFF},
    {"MSCAL on VIF1 double-buffers TOPS", 1, true, 0, {Code(0x03, 0x100), Code(0x02, 0x80), Code(0x14)},
     [] { WriteShortProgram(1); }, None, 3, kWatched | 0x80, 0x83, 0, 0, false, 0, RegisterAddress(1, 0xC0), 0x180},
    {"FLUSHE stalls DMA while VU1 runs", 1, true, 0, {Code(0x10), Code(0x01, 0x0404)}, RunVu1Program, None,
     0, kWatched, 0x7, 0, 0, true, kVifStallTiming, 0, 0},
    {"FLUSHE through the FIFO keeps its words while VU1 runs", 1, false, 0, {Code(0x10), Code(0x01, 0x0404), kNop, kNop},
     RunVu1Program, None, 4, kWatched, 0x5, 0, 0, false, 0, 0, 0},
    {"FLUSHE goes on when the program has ended", 1, false, 0, {Code(0x10), Code(0x01, 0x0404), kNop, kNop},
     RunVu1Program, FinishVu1AndResume, 0, kWatched, 0, 0, 0, false, 0, RegisterAddress(1, 0x40), 0x0404},
    {"MSKPATH3 masks PATH3 with its data queued", 1, true, 0, {Code(0x06, 0x8000)},
     [] {
       const uint32_t tag[4] = {0x00008001, 0x10000000, 0x0E, 0};
       gifUnit.paths[2].AppendPacketData(reinterpret_cast<const uint8_t*>(tag), sizeof(tag));
     },
     None, 1, kWatched, 3, 0, 0, false, 0, kGifStat, 0x2},
    {"MSKPATH3 0 lifts the mask", 1, true, 0, {Code(0x06, 0x8000), Code(0x06, 0)}, None, None, 2, kWatched, 3, 0, 0,
     false, 0, kGifStat, 0},
    {"FBRST force break stops the unit", 1, true, 0, {Code(0x01, 0x0404)}, None, [] { WriteFbrst(1, kFbrstFbk); },
     1, kWatched, 0x200, 0, 0, true, kVifStallInterrupt, 0, 0},
    {"FBRST reset closes the open command and clears STAT", 1, true, 0, {Code(0x30), 11, 22},
     [] { eeHwRegister32(RegisterAddress(1, 0x20)) = 4; }, [] { WriteFbrst(1, kFbrstRst); }, 3, ~0u, 0, 0, 0, false, 0,
     RegisterAddress(1, 0x20), 0},
    {"STC without a stop changes nothing but the error bits", 0, false, 0, {Code(0x01, 0x0505), kNop, kNop, kNop}, None,
     [] { WriteFbrst(0, kFbrstStc); }, 0, kWatched, 0, 0, 0, false, 0, RegisterAddress(0, 0x40), 0x0505},
};

class VifCommandScenarioTest : public VifMachineTest
{
};

TEST_F(VifCommandScenarioTest, StatErrInterruptsAndConsumedWordsFollowTheCommands)
{
  for (const Scenario& c : kScenarios)
  {
    SCOPED_TRACE(c.name);
    ResetUnits();
    gifUnit.Reset(false);
    vif0Reset();
    vif1Reset();
    const uint32_t unit = c.unit;
    vifRegisters(unit).err.value = c.err;
    EeDmaChannelRegs& channel = eeDmaChannel(kVifChannelBase[unit]);
    if (c.dma)
      channel.CHCR |= 0x100;
    c.before();
    uint32_t consumed = 0;
    if (c.dma)
    {
      const bool running = Feed(unit, c.words);
      consumed = static_cast<uint32_t>(c.words.size()) - WordsLeft(unit);
      if (c.after == None)
      {
        EXPECT_EQ(running, !c.stalled);
      }
    }
    else
    {
      for (size_t i = 0; i < c.words.size(); i += 4)
        (unit == 0 ? vif0FifoWrite : vif1FifoWrite)(&c.words[i]);
    }
    c.after();
    if (!c.dma)
      consumed = vifFifoHeldWords(unit);
    const VifUnitState& s = vifStates[unit];
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(vifRegisters(unit).stat.value & c.statMask, c.stat);
    EXPECT_EQ(eeHwRegister32(kIntcStat) & 0x30, c.intc);
    EXPECT_EQ(s.irqPending, c.irqPending);
    EXPECT_EQ(s.stallEnabled != 0, c.stalled);
    if (c.stalled)
    {
      EXPECT_EQ(s.stallReason, c.stallReason);
    }
    if (c.checkAddress)
    {
      EXPECT_EQ(eeHwRegister32(c.checkAddress) & (c.checkAddress == kGifStat ? 0x2u : ~0u), c.checkValue);
    }
  }
}

} // namespace
