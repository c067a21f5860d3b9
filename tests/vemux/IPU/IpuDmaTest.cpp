// The IPU's DMA channels in EE memory: channel 4 feeding the input FIFO in normal and chain mode
// (parking while the FIFO is full, woken by the worker's reads), channel 3 draining the output
// FIFO with the stall address, the mended untranslated destination, and a whole CSC command of the
// conversion model's cases carried by both channels.
#include "CaseFile.h"
#include "IpuFixture.h"

#include "common/LogRecorder.h"
#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/DmacRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/IPU/IpuDma.h"
#include "vemux/IPU/IpuFifo.h"
#include "vemux/State/SaveState.h"

#include <cstdlib>

namespace {

constexpr uint32_t kIpu0 = 0x1000B000;
constexpr uint32_t kIpu1 = 0x1000B400;
constexpr uint32_t kStr = 0x100;

class IpuDmaTest : public IpuTest
{
protected:
  void SetUp() override
  {
    if (!m_memory)
      m_memory = static_cast<uint8_t*>(std::calloc(kEeMemorySize, 1));
    eeMemBase = m_memory;
    IpuTest::SetUp();
    dmacHeldStarts = 0;
    eeHwRegister32(EeReg::DmacCtrl) = 1;
    eeHwRegister32(EeReg::DmacEnabler) = 0x1201;
    eeHwRegister32(EeReg::DmacEnableW) = 0x1201;
  }
  void TearDown() override
  {
    IpuTest::TearDown();
    eeMemBase = nullptr;
    std::free(m_memory);
    m_memory = nullptr;
  }

  static void WriteChannel(uint32_t address, uint32_t value)
  {
    uint32_t stored = value;
    if (dmacRegisterWrite(address, stored))
      eeHwRegister32(address) = stored;
  }
  static bool Pending(int32_t id) { return (eeCpuRegs.pendingEvents & (1u << id)) != 0; }
  // Runs the pending IPU events (channels 3 and 4, the worker) until none is left.
  static void RunEvents(int limit = 100000)
  {
    for (int i = 0; i < limit; i++)
    {
      bool ran = false;
      for (int32_t id : {kEeEventIpuOutDma, kEeEventIpuInDma, kEeEventIpuProcess})
      {
        if (Pending(id))
        {
          eeCpuRegs.pendingEvents &= ~(1u << id);
          eeEventHandlers[id]();
          ran = true;
        }
      }
      if (!ran)
        return;
    }
  }
  static bool DmacInterrupt(uint32_t channel) { return (eeHwRegister32(EeReg::DmacStat) >> channel) & 1; }

  uint8_t* m_memory = nullptr;
};

TEST_F(IpuDmaTest, NormalTransferParksWhileTheFifoIsFullAndEndsWithItsInterrupt)
{
  for (uint32_t i = 0; i < 20 * 16; i++)
    m_memory[0x1000 + i] = static_cast<uint8_t>(i);
  Write32(IpuReg::Cmd, kIpuBclr << 28);
  EeDmaChannelRegs& ch = eeDmaChannel(kIpu1);
  ch.MADR = 0x1000;
  ch.QWC = 20;
  WriteChannel(kIpu1, kStr);
  EXPECT_EQ(ipuBitstream.inCount, 8u);
  EXPECT_EQ(ch.QWC, 12u);
  EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventIpuInDma], kIpuInDmaParked);
  EXPECT_FALSE(Pending(kEeEventIpuInDma));

  std::vector<uint8_t> read;
  for (int step = 0; step < 100 && read.size() < 20 * 16; step++)
  {
    uint8_t q[16];
    while (ipuInFifoRead(q))
      read.insert(read.end(), q, q + 16);
    RunEvents();
  }
  ASSERT_EQ(read.size(), 20u * 16);
  for (uint32_t i = 0; i < read.size(); i++)
    ASSERT_EQ(read[i], static_cast<uint8_t>(i));
  RunEvents();
  EXPECT_FALSE(ch.CHCR & kStr);
  EXPECT_TRUE(DmacInterrupt(4));
}

TEST_F(IpuDmaTest, ChainTagWithoutDataStepsAgainTenCyclesLater)
{
  // CNT with QWC 0, then END with one quadword.
  const uint32_t tags[8] = {0x10000000, 0, 0, 0, 0x70000001, 0, 0, 0};
  std::memcpy(m_memory + 0x2000, tags, sizeof(tags));
  m_memory[0x2020] = 0xAB;
  Write32(IpuReg::Cmd, kIpuBclr << 28);
  EeDmaChannelRegs& ch = eeDmaChannel(kIpu1);
  ch.TADR = 0x2000;
  ch.QWC = 0;
  WriteChannel(kIpu1, kStr | 0x4);
  EXPECT_TRUE(Pending(kEeEventIpuInDma));
  EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventIpuInDma], 10);
  EXPECT_EQ(ipuBitstream.inCount, 0u);
  RunEvents();
  EXPECT_EQ(ipuBitstream.inCount, 1u);
  EXPECT_FALSE(ch.CHCR & kStr);
  EXPECT_TRUE(DmacInterrupt(4));
}

TEST_F(IpuDmaTest, OutputChannelStartedEmptyWithFullCountEndsAtOnce)
{
  WriteChannel(kIpu0, kStr);
  EeDmaChannelRegs& ch = eeDmaChannel(kIpu0);
  EXPECT_EQ(ch.QWC, 0u);
  EXPECT_FALSE(ch.CHCR & kStr);
  EXPECT_TRUE(DmacInterrupt(3));
}

TEST_F(IpuDmaTest, OutputChannelDrainsTheFifoAndMovesTheStallAddress)
{
  eeHwRegister32(EeReg::DmacCtrl) = 1 | (3 << 4);
  eeHwRegister32(0x1000E060) = 0x80000000;
  EeDmaChannelRegs& ch = eeDmaChannel(kIpu0);
  ch.MADR = 0x3000;
  ch.QWC = 10;
  WriteChannel(kIpu0, kStr);
  std::vector<uint8_t> data(6 * 16);
  for (size_t i = 0; i < data.size(); i++)
    data[i] = static_cast<uint8_t>(i + 1);
  ipuOutFifoWrite(data.data(), 6);
  RunEvents();
  EXPECT_EQ(std::vector<uint8_t>(m_memory + 0x3000, m_memory + 0x3000 + data.size()), data);
  EXPECT_EQ(ch.QWC, 4u);
  EXPECT_EQ(eeHwRegister32(0x1000E060), 0x80000000u | (0x3000 + 6 * 16));
  EXPECT_EQ((ipuCtrl() & IpuCtrl::OfcMask), 0u);
}

TEST_F(IpuDmaTest, OutputToAnUntranslatedAddressMovesNothing)
{
  EeDmaChannelRegs& ch = eeDmaChannel(kIpu0);
  ch.MADR = 0x7FFF0000;
  ch.QWC = 4;
  eeHwRegister32(kIpu0) = kStr;
  const uint8_t data[32] = {1};
  LogRecorder log;
  ipuOutFifoWrite(data, 2);
  eeCpuRegs.pendingEvents &= ~(1u << kEeEventIpuOutDma);
  ipuOutDmaEvent();
  EXPECT_EQ((ipuCtrl() & IpuCtrl::OfcMask) >> IpuCtrl::OfcShift, 2u);
  EXPECT_EQ(ch.QWC, 4u);
  EXPECT_TRUE(Pending(kEeEventIpuOutDma)) << "the step tries again";
}

TEST_F(IpuDmaTest, CscCommandCarriedByBothChannelsGivesTheModelOutput)
{
  CaseFile cases(IPU_CSC_COMMAND_CASES);
  ASSERT_EQ(cases.Tag(), "CSCC");
  cases.U32();
  const uint32_t count = cases.U32();
  uint32_t checked = 0;
  for (uint32_t i = 0; i < count; i++)
  {
    const std::string name = cases.Text(cases.U32());
    const uint32_t command = cases.U32(), th0 = cases.U32(), th1 = cases.U32(), dte = cases.U32(), ofm = cases.U32();
    cases.Bytes(32);
    const std::vector<uint8_t> input = cases.Bytes(cases.U32());
    const std::vector<uint8_t> output = cases.Bytes(cases.U32());
    if (command != kIpuCsc)
      continue;
    SCOPED_TRACE(name);
    SetUp();
    Write32(IpuReg::Cmd, (kIpuSetth << 28) | th0 | (th1 << 16));
    Write32(IpuReg::Cmd, kIpuBclr << 28);
    // A REF tag for the data, then END.
    const uint32_t tags[8] = {static_cast<uint32_t>(0x30000000 | input.size() / 16), 0x10000, 0, 0, 0x70000000, 0, 0,
                              0};
    std::memcpy(m_memory + 0x4000, tags, sizeof(tags));
    std::memcpy(m_memory + 0x10000, input.data(), input.size());
    EeDmaChannelRegs& in = eeDmaChannel(kIpu1);
    in.TADR = 0x4000;
    in.QWC = 0;
    EeDmaChannelRegs& out = eeDmaChannel(kIpu0);
    out.MADR = 0x20000;
    out.QWC = static_cast<uint32_t>(output.size() / 16);
    WriteChannel(kIpu0, kStr);
    Write32(IpuReg::Cmd, (kIpuCsc << 28) | (ofm << 27) | (dte << 26) | 1);
    WriteChannel(kIpu1, kStr | 0x4);
    RunEvents();
    EXPECT_FALSE(Busy());
    EXPECT_EQ(std::vector<uint8_t>(m_memory + 0x20000, m_memory + 0x20000 + output.size()), output);
    EXPECT_FALSE(out.CHCR & kStr);
    checked++;
  }
  EXPECT_GT(checked, 0u);
}

TEST_F(IpuDmaTest, DmaSectionRoundTripsAndRefusesValuesBeyondAFlag)
{
  ipuInDmaActive = 1;
  ipuInDmaEnded = 0;
  std::vector<uint8_t> data;
  memSavingState saving(data);
  ASSERT_TRUE(ipuFreezeDmaState(saving));
  ipuDmaReset();
  {
    memLoadingState loading(data);
    ASSERT_TRUE(ipuFreezeDmaState(loading));
  }
  EXPECT_EQ(ipuInDmaActive, 1);
  EXPECT_EQ(ipuInDmaEnded, 0);
  data[32] = 2;
  LogRecorder log;
  memLoadingState loading(data);
  EXPECT_FALSE(ipuFreezeDmaState(loading));
  EXPECT_EQ(ipuInDmaActive, 1);
}

} // namespace
