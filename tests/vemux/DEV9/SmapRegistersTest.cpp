// The SMAP's registers: the EMAC3 block with the PHY behind it, descriptor byte swapping, the
// frame counters and unknown accesses.
#include "SmapGuest.h"
#include "common/LogRecorder.h"

#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/NetAdapter.h"

namespace {

constexpr uint32_t kStaRead = 0x1000;
constexpr uint32_t kStaWrite = 0x2000;
constexpr uint32_t kStaComplete = 0x8000;

class SmapRegisters : public SmapFixture
{
protected:
  uint16_t ReadPhy(uint32_t reg)
  {
    WriteEmac3(kSmapEmac3StaCtrl, kStaRead | reg);
    const uint32_t value = ReadEmac3(kSmapEmac3StaCtrl);
    EXPECT_TRUE(value & kStaComplete);
    return static_cast<uint16_t>(value >> 16);
  }

  void WritePhy(uint32_t reg, uint16_t data)
  {
    WriteEmac3(kSmapEmac3StaCtrl, static_cast<uint32_t>(data) << 16 | kStaWrite | reg);
    EXPECT_TRUE(ReadEmac3(kSmapEmac3StaCtrl) & kStaComplete);
  }
};

TEST_F(SmapRegisters, ModeZeroSetsItsIdleBitsAndCompletesStationManagement)
{
  DEV9RegisterWrite32(kSmapEmac3Mode0, 0x12345678);
  EXPECT_EQ(ReadEmac3(kSmapEmac3Mode0), 0xD6781234u);
  EXPECT_EQ(DEV9RegisterRead32(kSmapEmac3Mode0), 0x1234D678u);
  EXPECT_TRUE(ReadEmac3(kSmapEmac3StaCtrl) & kStaComplete);
}

TEST_F(SmapRegisters, OtherEmac3RegistersStoreTheirHalves)
{
  LogRecorder log(4);
  DEV9RegisterWrite32(0x10002004, 0xCAFEBABE);
  DEV9RegisterWrite32(kSmapEmac3TxMode1, 0x11112222);
  EXPECT_EQ(DEV9RegisterRead32(0x10002004), 0xCAFEBABEu);
  EXPECT_EQ(DEV9RegisterRead32(kSmapEmac3TxMode1), 0x11112222u);
  const std::string text = log.Text();
  EXPECT_NE(text.find("DEV9: SMAP: emac3 write  10002004=babecafe"), std::string::npos) << text;
  EXPECT_EQ(text.find("emac3 write  1000200c"), std::string::npos);
  EXPECT_EQ(text.find("Unknown"), std::string::npos);
}

TEST_F(SmapRegisters, PhyReportsTheLinkUpAndResetsTheAdapter)
{
  EXPECT_EQ(ReadPhy(1), 0x24);
  EXPECT_EQ(ReadPhy(16), 0x15);
  WritePhy(4, 0x01E1);
  EXPECT_EQ(ReadPhy(4), 0x01E1);
  WritePhy(1, 0x0100);
  EXPECT_EQ(ReadPhy(1), 0x0124);
  EXPECT_EQ(adapter_->resets, 0);
  WritePhy(0, 0x8000);
  EXPECT_EQ(adapter_->resets, 1);
  EXPECT_EQ(ReadPhy(0), 0x0001);
  WritePhy(0, 0x1000);
  EXPECT_EQ(adapter_->resets, 1);
  EXPECT_EQ(ReadPhy(0), 0x1000);
}

TEST_F(SmapRegisters, DescriptorsAreByteSwappedInSwapMode)
{
  const uint32_t descriptor = kSmapTxBdFirst + 8;
  DEV9RegisterWrite8(kSmapBdMode, 1);
  EXPECT_EQ(DEV9RegisterRead8(kSmapBdMode), 1);
  DEV9RegisterWrite16(descriptor + 4, 0x1234);
  EXPECT_EQ(Dev9Mirror16(descriptor + 4), 0x3412);
  EXPECT_EQ(DEV9RegisterRead16(descriptor + 4), 0x1234);
  // Registers outside the descriptors are not swapped.
  DEV9RegisterWrite16(kSmapTxFifoWrPtr, 0x0102);
  EXPECT_EQ(DEV9RegisterRead16(kSmapTxFifoWrPtr), 0x0102);
  DEV9RegisterWrite8(kSmapBdMode, 0);
  EXPECT_EQ(DEV9RegisterRead16(descriptor + 4), 0x3412);
}

TEST_F(SmapRegisters, FrameCountersCountAndResetWithTheirSide)
{
  DEV9RegisterWrite8(kSmapTxFifoFrameInc, 0);
  DEV9RegisterWrite8(kSmapTxFifoFrameInc, 0);
  EXPECT_EQ(DEV9RegisterRead32(kSmapTxFifoFrameCnt), 2u);
  Dev9SetMirror8(kSmapRxFifoFrameCnt, 5);
  DEV9RegisterWrite8(kSmapRxFifoFrameDec, 0);
  EXPECT_EQ(DEV9RegisterRead32(kSmapRxFifoFrameCnt), 4u);

  DEV9RegisterWrite16(kSmapTxFifoWrPtr, 0x100);
  DEV9RegisterWrite8(kSmapTxFifoCtrl, 0x3);
  EXPECT_EQ(DEV9RegisterRead32(kSmapTxFifoFrameCnt), 0u);
  EXPECT_EQ(DEV9RegisterRead32(kSmapTxFifoWrPtr), 0u);
  EXPECT_EQ(Dev9Mirror32(kSmapTxFifoSize), 0x4000u);
  EXPECT_EQ(Dev9Mirror8(kSmapTxFifoCtrl), 0x2);

  dev9.rxBdIndex = 9;
  dev9.rxFifoWritePos = 700;
  DEV9RegisterWrite8(kSmapRxFifoCtrl, 0x1);
  EXPECT_EQ(dev9.rxBdIndex, 0u);
  EXPECT_EQ(dev9.rxFifoWritePos, 0);
  EXPECT_EQ(DEV9RegisterRead32(kSmapRxFifoFrameCnt), 0u);
  EXPECT_EQ(Dev9Mirror32(kSmapRxFifoSize), 0x4000u);
}

TEST_F(SmapRegisters, UnknownAccessesLogAndUseTheMirror)
{
  LogRecorder log;
  DEV9RegisterWrite8(0x10000130, 0x12);
  DEV9RegisterWrite16(0x10000134, 0x3456);
  DEV9RegisterWrite32(0x10000138, 0x789ABCDE);
  EXPECT_EQ(DEV9RegisterRead8(0x10000130), 0x12);
  EXPECT_EQ(DEV9RegisterRead16(0x10000134), 0x3456);
  EXPECT_EQ(DEV9RegisterRead32(0x10000138), 0x789ABCDEu);
  const std::string text = log.Text();
  for (const char* line : {"DEV9: SMAP : Unknown 8 bit write @ 10000130,v=12",
                           "DEV9: SMAP : Unknown 16 bit write @ 10000134,v=3456",
                           "DEV9: SMAP : Unknown 32 bit write @ 10000138,v=789ABCDE",
                           "DEV9: SMAP : Unknown 8 bit read @ 10000130,v=12",
                           "DEV9: SMAP : Unknown 32 bit read @ 10000138,v=789ABCDE"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // 0x10002028 belongs to no EMAC3 register.
  DEV9RegisterWrite32(0x10002028, 1);
  EXPECT_NE(log.Text().find("DEV9: SMAP : Unknown 32 bit write @ 10002028,v=1"), std::string::npos);
}

} // namespace
