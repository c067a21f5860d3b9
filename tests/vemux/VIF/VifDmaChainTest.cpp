// Channels 0 and 1 carrying VIF streams from EE memory: chains of every tag kind laid out through
// RAM and the scratchpad, normal transfers, TTE words, the I-bit stop and its cancel, MARK, and the
// wait for a running VU program at FLUSHE.
#include "VifDmaFixture.h"

#include "../DMA/ChainLayout.h"

#include "vemux/VIF/VifDmaSteps.h"
#include "vemux/VU/VuProgramControl.h"

namespace {

using namespace VifDmaTesting;

constexpr uint32_t kIntcLine[2] = {4, 5};

bool VuMemoryHolds(uint32_t unit, const std::vector<uint8_t>& expected)
{
  return std::memcmp(vuRegisterFiles[unit].dataMem, expected.data(), expected.size()) == 0;
}

uint32_t Stat(uint32_t unit)
{
  return vifRegisters(unit).stat.value;
}

// The channel ended: STR clear, its DMAC interrupt raised and the event no longer stalled.
void ExpectEnded(uint32_t unit)
{
  EXPECT_EQ(Channel(unit).CHCR & kStr, 0u);
  EXPECT_NE(eeHwRegister32(kDmacStat) & (1u << unit), 0u);
  EXPECT_EQ(eeCpuRegs.dmaStalledEvents & (1u << unit), 0u);
  EXPECT_EQ(Stat(unit) & VifStat::Fqc, 0u);
}

TEST_F(VifDmaTest, ChainsOfEveryTagKindCarryTheStreamIntoVuMemory)
{
  for (uint32_t unit : {0u, 1u})
    for (uint32_t seed = 1; seed <= 6; seed++)
    {
      SCOPED_TRACE(testing::Message() << "unit " << unit << " seed " << seed);
      Restart();
      std::vector<uint8_t> expected;
      const std::vector<uint32_t> stream = UnpackStream(8, seed, &expected);
      StartChain(unit, LayOutChain(Bytes(stream), seed));
      RunEvents();
      EXPECT_TRUE(VuMemoryHolds(unit, expected));
      ExpectEnded(unit);
      EXPECT_EQ(vifStates[unit].cmd, 0u);
    }
}

TEST_F(VifDmaTest, NormalTransferCarriesTheBlockAndEnds)
{
  for (uint32_t unit : {0u, 1u})
  {
    SCOPED_TRACE(unit);
    std::vector<uint8_t> expected;
    const std::vector<uint32_t> stream = UnpackStream(6, 40 + unit, &expected);
    std::memcpy(dmaTranslateAddress(0x200000, true), stream.data(), stream.size() * 4);
    StartNormal(unit, 0x200000, static_cast<uint32_t>(stream.size() / 4));
    RunEvents();
    EXPECT_TRUE(VuMemoryHolds(unit, expected));
    ExpectEnded(unit);
    EXPECT_EQ(Channel(unit).MADR, 0x200000 + 4 * stream.size());
  }
}

// An I bit on a NOP stops the unit (VIS) with the channel still running until the EE cancels the
// stall; on MARK it only raises the interrupt and the transfer goes on.
TEST_F(VifDmaTest, IBitStopsTheChannelUntilStallCancelAndMarkOnlyInterrupts)
{
  struct Case
  {
    uint32_t code;
    bool stops;
  };
  for (uint32_t unit : {0u, 1u})
    for (const Case c : {Case{kNop | kI, true}, Case{Mark(0x55) | kI, false}})
    {
      SCOPED_TRACE(testing::Message() << "unit " << unit << " code " << std::hex << c.code);
      Restart();
      std::vector<uint8_t> expected;
      std::vector<uint32_t> stream = UnpackStream(6, 7, &expected);
      // The third block's code quadword starts with the I-bit command.
      uint32_t at = 0, first_part = 0;
      for (int block = 0; block < 2; block++)
      {
        const uint32_t quadwords = (stream[at + 3] >> 16) & 0xFF;
        at += 4 + 4 * quadwords;
        first_part += 16 * quadwords;
      }
      stream[at] = c.code;
      StartChain(unit, LayOutChain(Bytes(stream), 3));
      RunEvents();
      EXPECT_NE(Stat(unit) & VifStat::Int, 0u);
      EXPECT_NE(eeHwRegister32(EeReg::IntcStat) & (1u << kIntcLine[unit]), 0u);
      if (c.stops)
      {
        EXPECT_NE(Stat(unit) & VifStat::Vis, 0u);
        EXPECT_EQ(Stat(unit) & VifStat::Vps, VifStat::VpsStopped);
        EXPECT_NE(Channel(unit).CHCR & kStr, 0u);
        EXPECT_NE(eeCpuRegs.dmaStalledEvents & (1u << unit), 0u);
        const std::vector<uint8_t> head(expected.begin(), expected.begin() + first_part);
        EXPECT_TRUE(VuMemoryHolds(unit, head));
        EXPECT_NE(std::memcmp(vuRegisterFiles[unit].dataMem, expected.data(), expected.size()), 0);
        WriteRegister(unit, 0x10, 8);
        RunEvents();
      }
      else
      {
        EXPECT_EQ(Stat(unit) & VifStat::Vis, 0u);
        EXPECT_EQ(vifRegisters(unit).mark.value, 0x55u);
      }
      EXPECT_TRUE(VuMemoryHolds(unit, expected));
      ExpectEnded(unit);
    }
}

// TTE: the tag's upper words go to the unit before its data. A MARK with the I bit in word 2
// stalls the unit after one word; at the next event the interrupt is raised (MARK: no stop), the
// tag is read again and only word 3 (ITOP) follows: once the EE clears INT it stays clear.
TEST_F(VifDmaTest, TteWordsResumeAtTheWordAStallLeftOff)
{
  for (uint32_t unit : {0u, 1u})
  {
    SCOPED_TRACE(unit);
    Restart();
    std::vector<uint8_t> expected;
    const std::vector<uint32_t> data = UnpackStream(1, 11, &expected);
    const uint32_t tags[8] = {
      static_cast<uint32_t>(data.size() / 4) | (kDmaTagCnt << 28), 0, Mark(0x1111) | kI, Code(0x04, 0x2A),
      0 | (kDmaTagEnd << 28), 0, Mark(0x3333), kNop,
    };
    uint8_t* at = dmaTranslateAddress(0x30000, true);
    std::memcpy(at, tags, 16);
    std::memcpy(at + 16, data.data(), data.size() * 4);
    std::memcpy(at + 16 + data.size() * 4, tags + 4, 16);
    StartChain(unit, 0x30000, kTte);
    for (int i = 0; i < 100 && !(Stat(unit) & VifStat::Int); i++)
      RunEvents(1);
    ASSERT_NE(Stat(unit) & VifStat::Int, 0u);
    EXPECT_EQ(Stat(unit) & VifStat::Vis, 0u);
    WriteRegister(unit, 0x10, 8);
    RunEvents();
    EXPECT_EQ(Stat(unit) & VifStat::Int, 0u);
    EXPECT_EQ(vifRegisters(unit).itops.value, 0x2Au);
    EXPECT_EQ(vifRegisters(unit).mark.value, 0x3333u);
    EXPECT_EQ(vifStates[unit].irqPending, 0);
    EXPECT_TRUE(VuMemoryHolds(unit, expected));
    ExpectEnded(unit);
  }
}

// MSCAL starts a program that stores VF0 at quadword 0 after a run of pairs; FLUSHE makes the
// channel wait (VEW, the VU wait event polling every 128 cycles) until the program has ended, so
// the UNPACK behind it lands last. The VU also catches up between events, as after EE branches.
TEST_F(VifDmaTest, FlushEWaitsForTheRunningProgramBeforeTheNextCommand)
{
  g_emulator_config.Speedhacks.vu1Instant = false;
  for (uint32_t unit : {0u, 1u})
  {
    SCOPED_TRACE(unit);
    Restart();
    std::vector<uint32_t> program;
    for (int i = 0; i < 200; i++)
      program.insert(program.end(), {Lower::kNop, Upper::kNop});
    program.insert(program.end(), {Lower::Sq(0xF, 0, 0, 0), Upper::kNop | UpperBits::E, Lower::kNop, Upper::kNop});
    std::memcpy(vuRegisterFiles[unit].microMem, program.data(), program.size() * 4);

    std::vector<uint8_t> expected;
    std::vector<uint32_t> stream = {kNop, kNop, Code(0x14), kFlushE};
    const std::vector<uint32_t> unpack = UnpackStream(1, 5, &expected);
    stream.insert(stream.end(), unpack.begin(), unpack.end());
    StartChain(unit, LayOutChain(Bytes(stream), 9));

    // Up to the wait: VEW set, the wait event pending.
    const int32_t wait_event = unit == 0 ? kEeEventVif0WaitVu : kEeEventVif1WaitVu;
    for (int i = 0; i < 1000 && !(eeCpuRegs.pendingEvents & (1u << wait_event)); i++)
      RunEvents(1);
    ASSERT_NE(eeCpuRegs.pendingEvents & (1u << wait_event), 0u);
    EXPECT_NE(Stat(unit) & VifStat::Vew, 0u);
    EXPECT_TRUE(vifStates[unit].waitForVu);
    // The program is still running at the first poll: the next comes 128 cycles later.
    RunEvents(1);
    ASSERT_NE(eeCpuRegs.pendingEvents & (1u << wait_event), 0u);
    EXPECT_EQ(eeCpuRegs.eventDelay[wait_event], 128);

    RunEvents();
    EXPECT_EQ(vpuStat() & (unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running), 0u);
    EXPECT_EQ(Stat(unit) & VifStat::Vew, 0u);
    EXPECT_TRUE(VuMemoryHolds(unit, expected));
    ExpectEnded(unit);
  }
}

// DMAC stall control with VIF1 as the stall source: a refs block that would pass D_STADR raises
// cause 13 and its tag is read again at each event until D_STADR has moved past the block.
TEST_F(VifDmaTest, Vif1RefsBlockWaitsForTheStallAddress)
{
  std::vector<uint8_t> expected;
  const std::vector<uint32_t> data = UnpackStream(2, 31, &expected);
  const uint32_t qwc = static_cast<uint32_t>(data.size() / 4);
  const uint32_t block = 0x50000;
  std::memcpy(dmaTranslateAddress(block, true), data.data(), data.size() * 4);
  const uint32_t tags[8] = {qwc | (kDmaTagRefs << 28), block, 0, 0, kDmaTagEnd << 28, 0, 0, 0};
  std::memcpy(dmaTranslateAddress(0x40000, true), tags, sizeof(tags));
  eeHwRegister32(EeReg::DmacCtrl) = 1 | (1u << 6);
  eeHwRegister32(kStadr) = block + 16 * qwc - 16;
  StartChain(1, 0x40000);
  RunEvents(50);
  EXPECT_NE(eeHwRegister32(kDmacStat) & (1u << kDmacStallCause), 0u);
  EXPECT_EQ(Channel(1).TADR, 0x40000u);
  EXPECT_NE(Channel(1).CHCR & kStr, 0u);
  EXPECT_NE(std::memcmp(vu1Regs.dataMem, expected.data(), expected.size()), 0);

  eeHwRegister32(kStadr) = block + 16 * qwc;
  RunEvents();
  EXPECT_TRUE(VuMemoryHolds(1, expected));
  ExpectEnded(1);
}

} // namespace
