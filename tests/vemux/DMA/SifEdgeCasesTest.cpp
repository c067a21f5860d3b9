// The SIF's rules one table each: IOP word counts beyond 20 bits masked and logged, SIF0's
// padding and completion delays, SIF1's IOP tag rounding, SIF2 through the GPU data port and its
// EE channel, an empty SIF2 FIFO read, and SIF1's stall test against the model's stall table.
#include "SifFixture.h"
#include "StallCases.h"

#include "common/LogRecorder.h"

#include <string>

namespace {

struct Sif0Case
{
  const char* name;
  uint32_t flags;
  uint32_t count;
  uint32_t blockWords;  // the block as masked, before padding
  int32_t iopDelay;     // IOP event 2
  const char* log;
};

constexpr Sif0Case kSif0Cases[] = {
  {"5 words get 3 padding words", 0x40000000, 5, 5, 5, nullptr},
  {"bit 31 alone ends the chain", 0x80000000, 5, 5, 5, nullptr},
  {"a count over 20 bits is masked", 0x40000000, 0x100005, 5, 5, "SIF0 Overrun 100005"},
  {"an empty block completes after 1 cycle", 0x40000000, 0, 0, 1, "SIF0 IOP: cycles = 0"},
  {"1000 words: 1000 cycles", 0xC0000000, 1000, 1000, 1000, nullptr},
  {"1500 words: halved to 750", 0x40000000, 1500, 1500, 750, nullptr},
};

using SifEdgeCasesTest = SifTest;

TEST_F(SifEdgeCasesTest, Sif0IopTagsPadMaskAndTime)
{
  for (const Sif0Case& c : kSif0Cases)
  {
    SCOPED_TRACE(c.name);
    iop->SetWord(0x1000, 0x20000 | c.flags);
    iop->SetWord(0x1004, c.count);
    for (uint32_t w = 0; w < c.blockWords; w++)
      iop->SetWord(0x20000 + 4 * w, 0x7000 + w);
    // Normal mode: the EE takes the FIFO stream as it comes, tag words included.
    const uint32_t padded = (c.blockWords + 3) & ~3u;
    LogRecorder log(4);
    StartEe(0, 0x100, 0x100000, (4 + padded) / 4);
    StartIop0(0x1000);
    RunUntilIdle();
    for (uint32_t w = 0; w < c.blockWords; w++)
      ASSERT_EQ(EeWord(0x100010 + 4 * w), 0x7000 + w) << w;
    // Padding repeats the stream four words back (tag words for a block shorter than 4).
    for (uint32_t w = c.blockWords; w < padded; w++)
      EXPECT_EQ(EeWord(0x100010 + 4 * w), EeWord(0x100010 + 4 * w - 16)) << w;
    EXPECT_EQ(EeChannel(0).QWC, 0u);
    EXPECT_EQ(EeChannel(0).CHCR & 0x100, 0u);
    EXPECT_EQ(sif0State.fifo.size, 0);
    EXPECT_EQ(sif0State.iop.busy, 0);
    EXPECT_EQ(iop->delays[2], c.iopDelay);
    const std::string text = log.Text();
    EXPECT_EQ(text.find("Overrun") != std::string::npos, c.log && std::string(c.log).find("Overrun") != std::string::npos);
    if (c.log)
    {
      EXPECT_NE(text.find(c.log), std::string::npos) << text;
    }
    Restart();
  }
}

struct Sif1Case
{
  const char* name;
  uint32_t count;
  uint32_t copied;
  bool overrun;
};

constexpr Sif1Case kSif1Cases[] = {
  {"7 words move 4", 7, 4, false},
  {"8 words move 8", 8, 8, false},
  {"over 20 bits: masked to a multiple of 4", 0x100007, 4, true},
  {"3 words move none", 3, 0, false},
};

TEST_F(SifEdgeCasesTest, Sif1IopTagsRoundDownToWholeQuadwords)
{
  for (const Sif1Case& c : kSif1Cases)
  {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> words = {0x30000 | 0x40000000, c.count, 0, 0};
    for (uint32_t w = 0; w < 8; w++)
      words.push_back(0xA0 + w);
    sif1State.fifo.Write(words.data(), static_cast<int32_t>(words.size()));
    LogRecorder log(4);
    StartIop1();
    for (uint32_t w = 0; w < 8; w++)
      EXPECT_EQ(iop->Word(0x30000 + 4 * w), w < c.copied ? 0xA0 + w : 0u) << w;
    EXPECT_EQ(sif1State.fifo.size, static_cast<int32_t>(8 - c.copied));
    EXPECT_EQ(sif1State.iop.busy, 0);
    EXPECT_EQ(iop->delays[3], std::max<int32_t>(1, static_cast<int32_t>(c.copied / 4)));
    EXPECT_EQ(log.Text().find("SIF1 Overrun 100007") != std::string::npos, c.overrun);
    Restart();
  }
}

TEST_F(SifEdgeCasesTest, Sif2FillsFromChannel2BlocksAndEmptiesThroughTheDataPort)
{
  iop->SetHwRegister(0x1F8010A0, 0x40000);
  iop->SetHwRegister(0x1F8010A4, 3u << 16 | 5);
  iop->SetHwRegister(0x1F8010A8, 0x01000201);
  for (uint32_t w = 0; w < 15; w++)
    iop->SetWord(0x40000 + 4 * w, 0x9900 + w);
  sif2IopDmaStart();

  // The first read finds the FIFO empty: 0, and the IOP side refills it.
  sif2ReadWord();
  EXPECT_EQ(eeHwRegister32(EeReg::Sif2Word), 0u);
  EXPECT_EQ(sif2State.fifo.size, 15);
  EXPECT_EQ(iop->HwRegister(0x1F80F300) & (1u << 26), 0u);
  for (uint32_t w = 0; w < 15; w++)
  {
    sif2ReadWord();
    EXPECT_EQ(eeHwRegister32(EeReg::Sif2Word), 0x9900 + w);
  }
  EXPECT_EQ(sif2State.fifo.size, 0);
  EXPECT_NE(iop->HwRegister(0x1F80F300) & (1u << 26), 0u);
  // MADR 2 takes word 0 of the IOP tag SIF2 never loads.
  EXPECT_EQ(iop->HwRegister(0x1F8010A0), 0u);
  RunUntilIdle();
  EXPECT_EQ(iop->HwRegister(0x1F8010A8) & 0x01000000, 0u);
  EXPECT_EQ(iop->icrFlags, std::vector<uint32_t>{2});
}

TEST_F(SifEdgeCasesTest, AnEmptySif2FifoReadsZeroAndStaysEmpty)
{
  sif2State.fifo.data[5] = 0xBADBAD;
  sif2State.fifo.readPos = 5;
  sif2State.fifo.writePos = 5;
  eeHwRegister32(EeReg::Sif2Word) = 0x1234;
  for (int i = 0; i < 3; i++)
  {
    sif2ReadWord();
    EXPECT_EQ(eeHwRegister32(EeReg::Sif2Word), 0u);
    EXPECT_EQ(sif2State.fifo.size, 0);
    EXPECT_EQ(sif2State.fifo.readPos, 5);
  }
}

TEST_F(SifEdgeCasesTest, Sif2EeChannelCompletesWithoutClearingStr)
{
  iop->SetHwRegister(0x1F8010A0, 0x40000);
  iop->SetHwRegister(0x1F8010A4, 1u << 16 | 16);
  for (uint32_t w = 0; w < 16; w++)
    iop->SetWord(0x40000 + 4 * w, 0x4400 + w);
  sif2IopDmaStart();
  StartEe(2, 0x100, 0x200000, 4);
  for (uint32_t w = 0; w < 16; w++)
    EXPECT_EQ(EeWord(0x200000 + 4 * w), 0x4400 + w);
  EXPECT_NE(eeCpuRegs.pendingEvents & (1u << kEeEventSif2Dma), 0u);
  EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventSif2Dma], 8);
  EXPECT_NE(EeChannel(2).CHCR & 0x100, 0u);
  EXPECT_EQ(eeHwRegister32(EeReg::SubBusControl) & 0x8080, 0u);
}

// The rows of drain channel 6 (SIF1); the GIF's and VIF1's belong to their channels.
TEST_F(SifEdgeCasesTest, Sif1StallsAgainstTheStallAddressAsTheModelTable)
{
  const std::vector<StallRow> rows = LoadStallRows();
  ASSERT_FALSE(rows.empty()) << "no rows in " << SPR_STALL_CASES;
  int checked = 0;
  for (const StallRow& r : rows)
  {
    if (r.channel != 6)
      continue;
    SCOPED_TRACE(r.name);
    eeHwRegister32(EeReg::DmacCtrl) = r.dCtrl;
    eeHwRegister32(0x1000E060) = r.stadr;
    EeDmaChannelRegs& channel = EeChannel(1);
    channel.CHCR = r.chcr | (r.tagId != 0xFFFFFFFF ? r.tagId << 28 : 0);
    channel.MADR = r.madr;
    channel.QWC = r.qwc;
    sif1State.fifo.size = static_cast<int32_t>(r.held);
    sif1State.fifo.writePos = static_cast<int32_t>(r.held & 127);
    sif1Stalled = r.stalled != 0;
    sif1DmaStart();
    EXPECT_EQ(sif1Stalled, r.stalls != 0);
    EXPECT_EQ(eeHwRegister32(EeReg::DmacStat) & 0x6000, r.bits);
    checked++;
    Restart();
  }
  EXPECT_GT(checked, 20);
}

} // namespace
