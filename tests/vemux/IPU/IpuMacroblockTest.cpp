// BDEC and IDEC on hand-made macroblocks: DC predictor resets, the coded block pattern, the gate
// on IPU0 DMA, the one delay before output, a nearly full output FIFO, the start-code check after
// the macroblock, signed and RGB16 output and the address increments of IDEC.
#include "IpuFixture.h"

#include "vemux/IPU/IpuFifo.h"
#include "vemux/IPU/IpuMacroblock.h"
#include "vemux/IPU/IpuSaveState.h"
#include "vemux/State/SaveState.h"

namespace {

// Six intra blocks whose DC differential is 0 and whose AC part is empty.
constexpr const char* kFlatIntraBlocks = "100 10 100 10 100 10 100 10 00 10 00 10";
constexpr uint32_t kFlatIntraBits = 28;

class IpuMacroblockTest : public IpuTest
{
protected:
  void SetUp() override
  {
    IpuTest::SetUp();
    StartOutputDma();
  }
  static void StartOutputDma()
  {
    eeHwRegister32(kIpuOutChcr) = 0x100;
    eeHwRegister32(kIpuOutQwc) = 0xFFFF;
  }
  // Runs the worker until the command ends, reading the output port; the quadwords sent.
  std::vector<u128> Run(int limit = 1000)
  {
    std::vector<u128> out;
    for (int step = 0; step < limit && Busy(); step++)
    {
      ipuProcessEvent();
      while (ipuCtrl() & IpuCtrl::OfcMask)
        out.push_back(ReadOutPort());
    }
    return out;
  }
  static uint32_t Bdec(bool intra, bool dcr, uint32_t qsc = 1)
  {
    return (kIpuBdec << 28) | (intra ? 1u << 27 : 0) | (dcr ? 1u << 26 : 0) | (qsc << 16);
  }
};

TEST_F(IpuMacroblockTest, IntraBdecResetsPredictorsOnlyWithDcr)
{
  Write32(IpuReg::Ctrl, 2u << IpuCtrl::IdpShift);
  PushBytes(Bits(std::string(kFlatIntraBlocks) + " 1111 1111", 48));
  Write32(IpuReg::Cmd, Bdec(true, true));
  const std::vector<u128> out = Run();
  EXPECT_FALSE(Busy());
  ASSERT_EQ(out.size(), 48u);
  for (int16_t pred : ipuDecoder.dc_dct_pred)
    EXPECT_EQ(pred, 512);
  for (const u128& q : out)
  {
    for (int16_t sample : q.s16)
      EXPECT_TRUE(sample >= 0 && sample <= 255);
  }
  EXPECT_EQ((Read32(IpuReg::Ctrl) & IpuCtrl::CbpMask) >> IpuCtrl::CbpShift, 0x3Fu);

  // Without DCR the predictors go on from where they stand.
  SetUp();
  for (int16_t& pred : ipuDecoder.dc_dct_pred)
    pred = 100;
  PushBytes(Bits(std::string(kFlatIntraBlocks) + " 1111 1111", 48));
  Write32(IpuReg::Cmd, Bdec(true, false));
  Run();
  for (int16_t pred : ipuDecoder.dc_dct_pred)
    EXPECT_EQ(pred, 100);
}

TEST_F(IpuMacroblockTest, EmptyPatternSendsZerosAndNineZeroBitsTakeNothing)
{
  for (const char* pattern : {"0000 0000 1", "0000 0000 0"})
  {
    SCOPED_TRACE(pattern);
    SetUp();
    // After the pattern: 1111 1111 (no start code follows).
    PushBytes(Bits(std::string(pattern) + " 1111 1111", 48));
    Write32(IpuReg::Cmd, Bdec(false, false));
    const std::vector<u128> out = Run();
    ASSERT_EQ(out.size(), 48u);
    for (const u128& q : out)
      EXPECT_EQ(q, u128::From64(0));
    EXPECT_EQ(Read32(IpuReg::Bp) & 0x7F, pattern[10] == '1' ? 9u : 0u);
  }
}

TEST_F(IpuMacroblockTest, BdecWaitsForOutputDmaAndTakesOneDelayBeforeSending)
{
  eeHwRegister32(kIpuOutChcr) = 0;
  PushBytes(Bits(std::string(kFlatIntraBlocks) + " 1111 1111", 48));
  Write32(IpuReg::Cmd, Bdec(true, true));
  ipuProcessEvent();
  EXPECT_TRUE(Busy());
  EXPECT_EQ(ipuWaitingForOutput, 1);
  EXPECT_EQ(Read32(IpuReg::Bp) & 0x7F, 0u) << "no bits taken";

  StartOutputDma();
  eeCpuRegs.pendingEvents = 0;
  ipuProcessEvent();
  // The blocks are decoded, but the first call that reaches the send sends nothing.
  EXPECT_EQ(ipuCtrl() & IpuCtrl::OfcMask, 0u);
  EXPECT_EQ(ipuCommand.resume[0], 3);
  EXPECT_TRUE(eeCpuRegs.pendingEvents & (1u << kEeEventIpuProcess));
  EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventIpuProcess], 64);

  // With 3 free quadwords in the output FIFO, 3 go out and the step stays at the send.
  const uint8_t filler[5 * 16] = {};
  ipuOutFifoWrite(filler, 5);
  ipuProcessEvent();
  EXPECT_EQ((ipuCtrl() & IpuCtrl::OfcMask) >> IpuCtrl::OfcShift, 8u);
  EXPECT_EQ(ipuDecoder.outRemaining, 45u);
  EXPECT_EQ(ipuCommand.resume[0], 3);
  EXPECT_EQ(Run().size(), 8u + 45u);
  EXPECT_FALSE(Busy());
}

struct StartCodeCase
{
  const char* what;
  const char* after;
  bool scd, ecd;
  uint32_t top;
  uint32_t position; // bits after the macroblock
};

const StartCodeCase kStartCodeCases[] = {
  {"non-zero bits: no search", "1010 0101 1111 0000 1100 0011 1001 0110", false, false, 0xA5F0C396, 0},
  {"zero byte, then a start code", "0000 0000 0000 0000 0000 0000 0000 0000 0001 1011 0011", true, false, 0x000001B3,
   8},
  {"zero bits, then 00 00 02", "0000 0000 0000 0000 0000 0000 0000 0000 0010 0000 0000", false, true, 0x00000200, 8},
};

TEST_F(IpuMacroblockTest, StartCodeCheckAfterTheMacroblock)
{
  for (const StartCodeCase& c : kStartCodeCases)
  {
    SCOPED_TRACE(c.what);
    SetUp();
    // The macroblock ends at bit 28; the search aligns to bit 32 before it looks for a prefix.
    PushBytes(Bits(std::string(kFlatIntraBlocks) + " " + c.after, 48));
    Write32(IpuReg::Cmd, Bdec(true, true));
    Run();
    EXPECT_FALSE(Busy());
    EXPECT_EQ((ipuCtrl() & IpuCtrl::Scd) != 0, c.scd);
    EXPECT_EQ((ipuCtrl() & IpuCtrl::Ecd) != 0, c.ecd);
    EXPECT_EQ(Read64(IpuReg::Top), c.top);
    const uint32_t expected = c.position ? 32 + c.position : kFlatIntraBits;
    EXPECT_EQ(Read32(IpuReg::Bp) & 0x7F, expected);
  }
}

uint32_t Idec(uint32_t options)
{
  return (kIpuIdec << 28) | (1u << 16) | options;
}

TEST_F(IpuMacroblockTest, IdecWaitsForOutputDmaThenSendsSignedOrRgb16Pixels)
{
  // One macroblock (type 1), then 0000 0001 001: not an increment, so the slice ends without a
  // start code.
  const std::string slice = std::string("1 ") + kFlatIntraBlocks + " 0000 0001 001 1111 1111 1111 1111 1111";
  eeHwRegister32(kIpuOutChcr) = 0;
  PushBytes(Bits(slice, 48));
  Write32(IpuReg::Cmd, Idec(1u << 25));
  ipuProcessEvent();
  EXPECT_TRUE(Busy());
  EXPECT_EQ(ipuWaitingForOutput, 1);
  StartOutputDma();
  const std::vector<u128> out = Run();
  EXPECT_FALSE(Busy());
  ASSERT_EQ(out.size(), 64u);
  // Mid-grey 130 comes out signed as 2; alpha stays.
  EXPECT_EQ(out[0].u8[0], 2);
  EXPECT_EQ(out[0].u8[1], 2);
  EXPECT_EQ(out[0].u8[2], 2);
  EXPECT_EQ(out[0].u8[3], 0x80);
  EXPECT_EQ(ipuCtrl() & (IpuCtrl::Scd | IpuCtrl::Ecd), 0u);

  SetUp();
  PushBytes(Bits(slice, 48));
  Write32(IpuReg::Cmd, Idec(1u << 27));
  EXPECT_EQ(Run().size(), 32u);
}

TEST_F(IpuMacroblockTest, IdecResetsPredictorsAfterAnIncrementAboveOne)
{
  // The first macroblock raises every predictor by 1 (DC size 1, bit 1); the second has DC 0.
  const std::string raised = "1 001 10 001 10 001 10 001 10 011 10 011 10";
  for (const char* increment : {"1", "011"})
  {
    SCOPED_TRACE(increment);
    SetUp();
    std::string slice = raised + " " + increment + " 1 " + kFlatIntraBlocks;
    // Zero bits up to a byte, then a start code.
    const size_t bits = static_cast<size_t>(std::count_if(slice.begin(), slice.end(), [](char c) { return c != ' '; }));
    slice += std::string((8 - bits % 8) % 8, '0') + " 0000 0000 0000 0000 0000 0001 1011 0011";
    PushBytes(Bits(slice, 64));
    Write32(IpuReg::Cmd, Idec(0));
    EXPECT_EQ(Run().size(), 128u);
    // The first macroblock's four luma blocks raised Y by 4, Cb and Cr by 1.
    const bool reset = increment[1] != 0;
    EXPECT_EQ(ipuDecoder.dc_dct_pred[0], reset ? 128 : 132);
    EXPECT_EQ(ipuDecoder.dc_dct_pred[1], reset ? 128 : 129);
    EXPECT_EQ(ipuDecoder.dc_dct_pred[2], reset ? 128 : 129);
    EXPECT_TRUE(ipuCtrl() & IpuCtrl::Scd);
    EXPECT_EQ(Read64(IpuReg::Top), 0x000001B3u);
  }
}

TEST_F(IpuMacroblockTest, SectionSavedInsideABlockGoesOnToTheSameOutput)
{
  // An intra macroblock whose blocks carry AC codes, starting at bit 96 of the first quadword, so
  // that it waits inside a later block for the second.
  const std::string blocks = "00 1 011 0 10 00 0 0100 1 10 100 0101 0 10 01 1 11 1 10 00 0010 1 0 10 01 0 10";
  const std::vector<uint8_t> bytes = Bits(blocks + " 0000 0000 0000 0000 0000 0000 0000 0001 1011 0011", 48, 96);
  Write32(IpuReg::Cmd, 96);
  PushBytes({bytes.begin(), bytes.begin() + 16});
  Write32(IpuReg::Cmd, Bdec(true, true, 5));
  for (int step = 0; step < 10; step++)
    ipuProcessEvent();
  ASSERT_TRUE(Busy());
  ASSERT_EQ(ipuCommand.resume[0], 2);
  ASSERT_GT(ipuCommand.resume[1], 1);
  std::vector<uint8_t> state;
  {
    memSavingState saving(state);
    ASSERT_TRUE(ipuFreezeState(saving));
  }
  std::vector<uint8_t> registers(eeHwRegs, eeHwRegs + kEeHwBlockSize);

  auto finish = [&] {
    PushBytes({bytes.begin() + 16, bytes.end()});
    std::vector<u128> out = Run();
    EXPECT_FALSE(Busy());
    return out;
  };
  const std::vector<u128> straight = finish();
  ASSERT_EQ(straight.size(), 48u);
  const uint32_t top = Read64(IpuReg::Top);

  ipuReset();
  std::copy(registers.begin(), registers.end(), eeHwRegs);
  {
    memLoadingState loading(state);
    ASSERT_TRUE(ipuFreezeState(loading));
  }
  const std::vector<u128> restored = finish();
  EXPECT_EQ(restored, straight);
  EXPECT_EQ(Read64(IpuReg::Top), top);
}

} // namespace
