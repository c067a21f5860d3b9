// VDEC with its four tables, FDEC, SETIQ and SETVQ through IPU_CMD, their suspension when the
// input runs dry and the movie detection that VDEC feeds.
#include "IpuFixture.h"

#include "vemux/EE/EeTimers.h"

#include <string>

namespace {

uint32_t BigEndianBitsAt(const std::vector<uint8_t>& bytes, uint32_t bit)
{
  uint64_t v = 0;
  for (uint32_t i = 0; i < 8; i++)
    v = (v << 8) | bytes[bit / 8 + i];
  return static_cast<uint32_t>((v << (bit % 8)) >> 32);
}

struct VdecCase
{
  const char* what;
  uint32_t ctrl;
  uint32_t table;
  const char* bits;
  uint32_t result;
  uint32_t consumed;
};

constexpr uint32_t kMp1 = IpuCtrl::Mp1;
constexpr uint32_t Pct(uint32_t type)
{
  return type << IpuCtrl::PctShift;
}

const VdecCase kVdecCases[] = {
  {"increment 1", 0, 0, "1", 0x00010001, 1},
  {"increment 33", 0, 0, "0000 0011 000", 0x000B0021, 11},
  {"increment 16", 0, 0, "0000 0101 11", 0x000A0010, 10},
  {"stuffing outside MPEG-1 is not taken", 0, 0, "0000 0001 111", 0, 0},
  {"stuffing in MPEG-1", kMp1, 0, "0000 0001 111", 0x000B0022, 11},
  {"escape", 0, 0, "0000 0001 000", 0x000B0023, 11},
  {"undefined increment", 0, 0, "0000 0000 000", 0, 0},
  {"macroblock type with PCT 0 uses the I table", 0, 1, "01", 0x11, 2},
  {"I macroblock type 00 takes nothing", Pct(1), 1, "00", 0, 0},
  {"P forward macroblock has frame motion", Pct(2), 1, "001", 0x88, 3},
  {"P intra + quant", Pct(2), 1, "0000 01", 0x11, 6},
  {"P all-zero code", Pct(2), 1, "0000 00", 0, 0},
  {"B type carries its length", Pct(3), 1, "0010", 0x00040088, 4},
  {"B intra has frame motion too", Pct(3), 1, "0001 1", 0x00050081, 5},
  {"D type bit 1", Pct(4), 1, "1", 0x00010001, 1},
  {"D type bit 0", Pct(4), 1, "0", 0, 1},
  {"motion code 0", 0, 2, "1", 0x00010000, 1},
  {"motion code +2", 0, 2, "0010", 0x00030002, 4},
  {"motion code -2 loses its length", 0, 2, "0011", 0xFFFFFFFE, 4},
  {"motion code +16", 0, 2, "0000 0011 00 0", 0x000A0010, 11},
  {"motion code -8", 0, 2, "0000 0101 1 1", 0xFFFFFFF8, 10},
  {"undefined motion code is magnitude 1, length 10", 0, 2, "0000 0010 11 0", 0x000A0001, 11},
  {"dmvector 0", 0, 3, "0", 0x00010000, 1},
  {"dmvector +1", 0, 3, "10", 0x00020001, 2},
  {"dmvector -1", 0, 3, "11", 0xFFFFFFFF, 2},
};

TEST_F(IpuTest, VdecDecodesOneCodeAndLeavesTheNextBitsInTop)
{
  for (const VdecCase& c : kVdecCases)
  {
    SCOPED_TRACE(c.what);
    SetUp();
    Write32(IpuReg::Ctrl, c.ctrl);
    const std::vector<uint8_t> bytes = Bits(c.bits, 48);
    PushBytes(bytes);
    Write32(IpuReg::Cmd, (kIpuVdec << 28) | (c.table << 26));
    EXPECT_FALSE(Busy());
    EXPECT_TRUE(TakeIpuInterrupt());
    EXPECT_EQ(Read64(IpuReg::Cmd), c.result);
    EXPECT_EQ((ipuCtrl() & IpuCtrl::Ecd) != 0, c.result == 0);
    EXPECT_EQ(Read32(IpuReg::Bp) & 0x7F, c.consumed);
    EXPECT_EQ(Read64(IpuReg::Top), BigEndianBitsAt(bytes, c.consumed));
  }
}

TEST_F(IpuTest, VdecSkipsForwardBitsAndWaitsForInput)
{
  // The code 0001 1 (increment 6) sits at bit 96, reached by BCLR to 90 and 6 forward bits
  // skipped while the FIFO is empty.
  std::vector<uint8_t> bytes = Bits("", 32);
  bytes[12] = 0x18;
  bytes[16] = 0xA5;
  Write32(IpuReg::Cmd, 90);
  Write32(IpuReg::Cmd, (kIpuVdec << 28) | 6);
  EXPECT_TRUE(Busy());
  EXPECT_EQ(Read64(IpuReg::Cmd) >> 32, kIpuBusyWord);
  EXPECT_EQ(ipuWaitingForInput, 1);
  PushBytes({bytes.begin(), bytes.begin() + 16});
  EXPECT_TRUE(eeCpuRegs.pendingEvents & (1u << kEeEventIpuProcess));
  ipuProcessEvent();
  // The code is decoded, but the 32 bits after it for IPU_TOP are not there yet.
  EXPECT_TRUE(Busy());
  EXPECT_EQ(ipuRegister32(IpuReg::Cmd), 0x00050006u);
  PushBytes({bytes.begin() + 16, bytes.end()});
  ipuProcessEvent();
  EXPECT_FALSE(Busy());
  EXPECT_EQ(Read64(IpuReg::Cmd), 0x00050006u);
  EXPECT_EQ(Read32(IpuReg::Bp) & 0x7F, 101u);
  EXPECT_EQ(Read64(IpuReg::Top), BigEndianBitsAt(bytes, 101));
}

TEST_F(IpuTest, FdecReadsWithoutConsumingBeyondItsForwardBits)
{
  const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0};
  PushBytes(bytes);
  Write32(IpuReg::Cmd, (kIpuFdec << 28) | 4);
  EXPECT_FALSE(Busy());
  EXPECT_TRUE(TakeIpuInterrupt());
  EXPECT_EQ(Read64(IpuReg::Cmd), 0x23456789u);
  EXPECT_EQ(Read64(IpuReg::Top), 0x23456789u);
  EXPECT_EQ(Read32(IpuReg::Bp) & 0x7F, 4u);
}

TEST_F(IpuTest, SetiqLoadsTheMatrixNamedByIqmAfterItsForwardBits)
{
  std::vector<uint8_t> bytes(80);
  for (size_t i = 0; i < bytes.size(); i++)
    bytes[i] = static_cast<uint8_t>(i + 1);
  for (uint32_t iqm : {0u, 1u})
  {
    SCOPED_TRACE(iqm);
    SetUp();
    // One quadword at a time: the command suspends and resumes with its count of pieces.
    Write32(IpuReg::Cmd, (kIpuSetiq << 28) | (iqm << 27) | 8);
    for (size_t q = 0; q < bytes.size() && Busy(); q += 16)
    {
      PushBytes({bytes.begin() + q, bytes.begin() + q + 16});
      ipuProcessEvent();
    }
    EXPECT_FALSE(Busy());
    EXPECT_TRUE(TakeIpuInterrupt());
    const uint8_t* loaded = iqm ? ipuDecoder.nonIntraQuantMatrix : ipuDecoder.intraQuantMatrix;
    EXPECT_EQ(std::vector<uint8_t>(loaded, loaded + 64), std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 65));
  }
}

TEST_F(IpuTest, SetvqLoadsTheColourTableAsLaidOutInMemory)
{
  std::vector<uint8_t> bytes(32);
  for (uint16_t i = 0; i < 16; i++)
  {
    bytes[2 * i] = static_cast<uint8_t>(0x10 + i);
    bytes[2 * i + 1] = static_cast<uint8_t>(0x40 + i);
  }
  PushBytes(bytes);
  Write32(IpuReg::Cmd, (kIpuSetvq << 28) | 8);
  EXPECT_FALSE(Busy());
  for (uint16_t i = 0; i < 16; i++)
    EXPECT_EQ(ipuVqClut[i], static_cast<uint16_t>(((0x40 + i) << 8) | (0x10 + i)));
  EXPECT_EQ(Read32(IpuReg::Bp) & 0x7F, 0u) << "SETVQ skips no forward bits";
}

TEST_F(IpuTest, EverySeventhVdecMarksAMovieOnce)
{
  ipuVdecCount = 0;
  ipuFmvActive = 0;
  ipuFmvStartPending = 0;
  eeCpuRegs.cycle = 1234;
  for (int round = 0; round < 2; round++)
  {
    for (int i = 0; i < 7; i++)
    {
      EXPECT_EQ(ipuFmvStartPending, 0) << "round " << round << " entry " << i;
      PushBytes(Bits("1", 48));
      Write32(IpuReg::Cmd, kIpuVdec << 28);
      Write32(IpuReg::Cmd, kIpuBclr << 28);
    }
    EXPECT_EQ(ipuFmvStartPending, round == 0 ? 1 : 0);
    EXPECT_EQ(ipuFmvActive, 1);
    ipuFmvStartPending = 0;
  }
  EXPECT_EQ(ipuFmvLastDecodeCycle, 1234u);
  ipuFmvActive = 0;
}

} // namespace
