// The IPU's register page, its FIFO ports, BCLR and SETTH, the codes without a command, and the
// "IPU" save-state section with its position checks.
#include "IpuFixture.h"

#include "vemux/IPU/IpuFifo.h"
#include "vemux/IPU/IpuSaveState.h"
#include "vemux/State/SaveState.h"

#include "common/LogRecorder.h"

namespace {

std::vector<uint8_t> Counting(size_t n, uint8_t first = 0)
{
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; i++)
    bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

TEST_F(IpuTest, ControlWriteTakesOnlyModeBitsAndTurnsIdp3Into9Bits)
{
  Write32(IpuReg::Ctrl, 0xBFFFFFFF);
  EXPECT_EQ(Read32(IpuReg::Ctrl), 0x07F10000u);
  EXPECT_FALSE(TakeIpuInterrupt());
  // A 64-bit write is stored unchanged, IDP 3 included.
  Write64(IpuReg::Ctrl, 0x00030000);
  EXPECT_EQ(Read64(IpuReg::Ctrl), 0x00030000u);
}

TEST_F(IpuTest, ControlReadRefreshesIfcAndCbpOnlyAt32Bits)
{
  PushBytes(Counting(48));
  ipuCodedBlockPattern = 0x2A;
  EXPECT_EQ(Read64(IpuReg::Ctrl) & 0x3F0F, 0u);
  EXPECT_EQ(Read32(IpuReg::Ctrl) & 0x3F0F, 0x2A03u);
  EXPECT_EQ(Read64(IpuReg::Ctrl) & 0x3F0F, 0x2A03u);
}

TEST_F(IpuTest, ResetBitClearsFifosAndCountsAndEndsAnyCommand)
{
  PushBytes(Counting(64));
  const uint8_t out[32] = {1};
  ipuOutFifoWrite(out, 2);
  ipuThreshold0 = 5;
  Write32(IpuReg::Ctrl, (1u << IpuCtrl::PctShift) | IpuCtrl::Busy);
  ipuCtrl() |= IpuCtrl::Busy | IpuCtrl::Ecd | (0x15u << IpuCtrl::CbpShift);
  Write32(IpuReg::Top, 0x1234);

  Write32(IpuReg::Ctrl, IpuCtrl::Rst | (1u << IpuCtrl::PctShift));
  EXPECT_EQ(ipuCtrl(), (1u << IpuCtrl::PctShift) | (0x15u << IpuCtrl::CbpShift));
  EXPECT_EQ(Read32(IpuReg::Bp), 0u);
  EXPECT_EQ(Read32(IpuReg::Top), 0u);
  EXPECT_EQ(ipuThreshold0, 0);
  EXPECT_EQ(ipuCommand.command, ~0u);
  EXPECT_TRUE(TakeIpuInterrupt());
  for (int16_t pred : ipuDecoder.dc_dct_pred)
    EXPECT_EQ(pred, 128);
}

TEST_F(IpuTest, ResetBitKeepsDcPredictorsUnlessPrecisionIs8Bits)
{
  ipuDecoder.intra_dc_precision = 1;
  ipuDecoder.dc_dct_pred[0] = 7;
  Write32(IpuReg::Ctrl, IpuCtrl::Rst);
  EXPECT_EQ(ipuDecoder.dc_dct_pred[0], 7);
}

TEST_F(IpuTest, BitPositionRegisterIsRebuiltFromTheWindowOnRead)
{
  Write32(IpuReg::Bp, 0xFFFF);
  Write32(IpuReg::Top, 0xABCD);
  EXPECT_EQ(Read64(IpuReg::Bp), 0xFFFFu);
  EXPECT_EQ(Read64(IpuReg::Top), 0xABCDu);
  PushBytes(Counting(32));
  Write32(IpuReg::Cmd, (kIpuFdec << 28) | 12);
  // FDEC took one quadword into the window; 12 bits are consumed.
  EXPECT_EQ(Read32(IpuReg::Bp), 12u | (1u << 8) | (1u << 16));
}

TEST_F(IpuTest, CommandReadPeeksTheBitstreamWithoutConsuming)
{
  // After reset the command word is all ones, so a read peeks.
  PushBytes({0x12, 0x34, 0x56, 0x78, 0x9A});
  EXPECT_EQ(Read32(IpuReg::Cmd), 0x12345678u);
  EXPECT_EQ(Read64(IpuReg::Cmd), 0x12345678u);
  EXPECT_EQ(Read32(IpuReg::Bp) & 0x7F, 0u);

  Write32(IpuReg::Cmd, 0x00000000 | 4); // BCLR to bit 4
  EXPECT_EQ(Read32(IpuReg::Cmd), 0x12345678u) << "an empty FIFO keeps DATA";
  EXPECT_EQ(ipuWaitingForInput, 1);
  PushBytes({0x12, 0x34, 0x56, 0x78, 0x9A});
  EXPECT_EQ(Read32(IpuReg::Cmd), 0x23456789u);
}

TEST_F(IpuTest, InputFifoHoldsEightQuadwordsAndDropsTheNinth)
{
  PushBytes(Counting(9 * 16));
  EXPECT_EQ(Read32(IpuReg::Ctrl) & IpuCtrl::IfcMask, 8u);
  EXPECT_EQ(ipuInFifoWantsData, 0);
  for (uint8_t q = 0; q < 8; q++)
  {
    uint8_t bytes[16];
    ASSERT_EQ(ipuInFifoRead(bytes), 1u);
    EXPECT_EQ(bytes[0], q * 16);
  }
  uint8_t bytes[16];
  EXPECT_EQ(ipuInFifoRead(bytes), 0u);
  EXPECT_EQ(ipuInFifoWantsData, 1);
}

TEST_F(IpuTest, OutputFifoCountsInOfcAndReadsZerosWhenEmpty)
{
  const std::vector<uint8_t> data = Counting(10 * 16, 1);
  EXPECT_EQ(ipuOutFifoWrite(data.data(), 10), 8u);
  EXPECT_EQ(ipuOutFifoWrite(data.data(), 1), 0u);
  EXPECT_EQ((Read32(IpuReg::Ctrl) & IpuCtrl::OfcMask) >> IpuCtrl::OfcShift, 8u);
  for (uint32_t q = 0; q < 8; q++)
  {
    const u128 value = ReadOutPort();
    EXPECT_EQ(value.u8[0], 1 + 16 * q);
    EXPECT_EQ((ipuCtrl() & IpuCtrl::OfcMask) >> IpuCtrl::OfcShift, 7 - q);
  }
  EXPECT_EQ(ReadOutPort(), u128::From64(0));
  // The ring wraps: a later write continues after the eighth slot.
  ipuOutFifoWrite(data.data() + 16, 2);
  EXPECT_EQ(ReadOutPort().u8[0], 17);
  EXPECT_EQ(ReadOutPort().u8[0], 33);
}

TEST_F(IpuTest, BclrEmptiesTheInputAndSetsTheBitPosition)
{
  PushBytes(Counting(64));
  Read32(IpuReg::Cmd);
  Write64(IpuReg::Cmd + 0, 0x25);
  EXPECT_EQ(Read32(IpuReg::Bp), 37u);
  EXPECT_EQ(Read32(IpuReg::Ctrl) & IpuCtrl::IfcMask, 0u);
  EXPECT_EQ(Read64(IpuReg::Cmd) >> 32, 0u);
  EXPECT_FALSE(Busy());
  EXPECT_TRUE(TakeIpuInterrupt());
}

TEST_F(IpuTest, SetthStoresBothNineBitThresholdsAndEndsAtOnce)
{
  Write32(IpuReg::Cmd, 0x91FF01FF);
  EXPECT_EQ(ipuThreshold0, 0x1FF);
  EXPECT_EQ(ipuThreshold1, 0x1FF);
  EXPECT_FALSE(Busy());
  EXPECT_TRUE(TakeIpuInterrupt());
  Write32(IpuReg::Cmd, 0x90120034);
  EXPECT_EQ(ipuThreshold0, 0x34);
  EXPECT_EQ(ipuThreshold1, 0x12);
}

TEST_F(IpuTest, CodesWithoutACommandEndAtOnce)
{
  for (uint32_t code = 10; code < 16; code++)
  {
    SCOPED_TRACE(code);
    Write32(IpuReg::Cmd, code << 28);
    EXPECT_FALSE(Busy());
    EXPECT_TRUE(TakeIpuInterrupt());
  }
  // BCLR and SETTH met by the worker after BUSY was set by hand: event 19 and an input-port write.
  for (uint32_t code : {0u, 9u})
  {
    SCOPED_TRACE(code);
    Write32(IpuReg::Cmd, code << 28);
    TakeIpuInterrupt();
    Write64(IpuReg::Ctrl, ipuCtrl() | IpuCtrl::Busy);
    ipuProcessEvent();
    EXPECT_FALSE(Busy());
    EXPECT_TRUE(TakeIpuInterrupt());
  }
  Write64(IpuReg::Ctrl, ipuCtrl() | IpuCtrl::Busy);
  PushBytes(Counting(16));
  EXPECT_TRUE(eeCpuRegs.pendingEvents & (1u << 19));
  ipuProcessEvent();
  EXPECT_FALSE(Busy());
}

// Offsets in a saved section: the 32-byte tag, the rings, the window, the tables, the decoder.
constexpr size_t kInReadPos = 32 + 128;
constexpr size_t kOutWritePos = 32 + 144 + 132;
constexpr size_t kBitPos = 32 + 288 + 32;
constexpr size_t kInCount = kBitPos + 4;
constexpr size_t kDecoder = 32 + 288 + 48 + 32 + 4 + 4;
constexpr size_t kDcPrecision = kDecoder + 2968;
constexpr size_t kOutIndex = kDecoder + 2948;
constexpr size_t kResume = kDecoder + 3028 + 4;

std::vector<uint8_t> Save()
{
  std::vector<uint8_t> data;
  memSavingState saving(data);
  EXPECT_TRUE(ipuFreezeState(saving));
  return data;
}

bool Load(std::vector<uint8_t> data)
{
  memLoadingState loading(data);
  return ipuFreezeState(loading);
}

TEST_F(IpuTest, SavedSectionRestoresTheFifosWindowAndProgress)
{
  PushBytes(Counting(5 * 16));
  Write32(IpuReg::Cmd, 0x91230456);
  Write32(IpuReg::Cmd, 0x00000010);
  PushBytes(Counting(3 * 16, 0x80));
  Read32(IpuReg::Cmd);
  ipuCommand.resume[4] = 17;
  ipuVqClut[3] = 0x7FFF;
  const std::vector<uint8_t> saved = Save();
  EXPECT_EQ(saved.size(), 32u + 288 + 48 + 32 + 4 + 4 + 3028 + 32 + 3);
  const IpuBitstreamState bitstream = ipuBitstream;
  const IpuFifoPair fifo = ipuFifo;

  ipuReset();
  ipuVqClut[3] = 0;
  ASSERT_TRUE(Load(saved));
  EXPECT_EQ(std::memcmp(&ipuBitstream, &bitstream, sizeof(bitstream)), 0);
  EXPECT_EQ(std::memcmp(&ipuFifo, &fifo, sizeof(fifo)), 0);
  EXPECT_EQ(ipuThreshold1, 0x123);
  EXPECT_EQ(ipuVqClut[3], 0x7FFF);
  EXPECT_EQ(ipuCommand.resume[4], 17);
  EXPECT_EQ(Read32(IpuReg::Cmd), 0x82838485u);
}

struct Damage
{
  const char* what;
  size_t offset;
  uint32_t value;
};

const Damage kDamages[] = {
  {"input read position inside a quadword", kInReadPos, 6},
  {"input read position past the ring", kInReadPos, 32},
  {"output write position past the ring", kOutWritePos, 36},
  {"input count beyond 8", kInCount, 9},
  {"input count that disagrees with the positions", kInCount, 1},
  {"bit position past a loaded window", kBitPos, 128},
  {"window count beyond 2", kBitPos + 8, 3},
  {"DC precision beyond 10 bits", kDcPrecision, 3},
  {"output index past the output areas", kOutIndex, 169},
  {"coefficient index past the block", kResume + 16, 64},
  {"negative resume point", kResume, 0xFFFFFFFF},
};

TEST_F(IpuTest, DamagedPositionsAreRefusedAndNothingIsApplied)
{
  PushBytes(Counting(3 * 16));
  // A peek loads one quadword into the window: 2 left in the FIFO.
  Read32(IpuReg::Cmd);
  const std::vector<uint8_t> saved = Save();
  ASSERT_TRUE(Load(saved));
  const IpuBitstreamState before = ipuBitstream;
  for (const Damage& d : kDamages)
  {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> damaged = saved;
    std::memcpy(damaged.data() + d.offset, &d.value, 4);
    LogRecorder log;
    EXPECT_FALSE(Load(damaged));
    EXPECT_EQ(std::memcmp(&ipuBitstream, &before, sizeof(before)), 0);
  }
  std::vector<uint8_t> short_data(saved.begin(), saved.end() - 1);
  EXPECT_FALSE(Load(short_data));

  // With an empty window bitPos may stand past it while a skip waits for its data, within bounds.
  std::vector<uint8_t> pending = saved;
  const uint32_t empty = 0, skipped = 200, far = 1u << 20;
  std::memcpy(pending.data() + kBitPos + 8, &empty, 4);
  std::memcpy(pending.data() + kBitPos, &skipped, 4);
  EXPECT_TRUE(Load(pending));
  std::memcpy(pending.data() + kBitPos, &far, 4);
  LogRecorder log;
  EXPECT_FALSE(Load(pending));
}

} // namespace
