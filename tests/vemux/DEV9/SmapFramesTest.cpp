// Frames through the SMAP: the guest's transmit sequence reaching the adapter byte for byte, and
// received frames stored with their descriptors, pointers and counts for the guest to read.
#include "SmapGuest.h"
#include "common/LogRecorder.h"

#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/NetAdapter.h"

#include <cstring>

namespace {

using SmapFrames = SmapFixture;

TEST_F(SmapFrames, GuestTransmitSequenceReachesTheAdapter)
{
  const Bytes first = Pattern(60, 0x10);
  const Bytes second = Pattern(1514, 0x80);
  DmaIntoTxFifo(first);
  DmaIntoTxFifo(second);
  DescribeTxFrame(0, 60, TxPointer(0));
  DescribeTxFrame(1, 1514, TxPointer(60));
  EXPECT_EQ(Dev9Mirror8(kSmapTxFifoFrameCnt), 2);
  StartTransmission();

  EXPECT_EQ(adapter_->Sent(), (std::vector<Bytes>{first, second}));
  EXPECT_EQ(DEV9RegisterRead16(kSmapTxBdFirst) & kSmapBdReady, 0);
  EXPECT_EQ(DEV9RegisterRead16(kSmapTxBdFirst + 8) & kSmapBdReady, 0);
  EXPECT_EQ(dev9.txBdIndex, 2u);
  EXPECT_EQ(Dev9Mirror8(kSmapTxFifoFrameCnt), 0);
  EXPECT_EQ(dev9.irqCause, kIrqTxDone);
  EXPECT_EQ(links.events.back(), 100u);
  // The write pointer moved by whole words; the DMA completed at once.
  EXPECT_EQ(DEV9RegisterRead32(kSmapTxFifoWrPtr), 60u + 1516u);
  EXPECT_EQ(links.dmaDone, 2);
}

TEST_F(SmapFrames, FrameRunningPastTheFifoEndWrapsToItsStart)
{
  const Bytes frame = Pattern(1000, 0x33);
  DEV9RegisterWrite16(kSmapTxFifoWrPtr, 16000);
  DmaIntoTxFifo(frame);
  DescribeTxFrame(0, 1000, TxPointer(16000));
  LogRecorder log(4);
  StartTransmission();
  EXPECT_EQ(adapter_->Sent(), std::vector<Bytes>{frame});
  EXPECT_NE(log.Text().find("DEV9: Warped read, was=384, sz=1000, sz-was=616"), std::string::npos);
}

struct LengthCase
{
  uint16_t length;
  bool sent;
};
constexpr LengthCase kLengths[] = {{1, true}, {1513, true}, {1514, true}, {1515, false}, {4000, false}};

TEST_F(SmapFrames, FramesOfFifteenFifteenBytesOrMoreAreNotSent)
{
  const Bytes fifo = Pattern(4000);
  DmaIntoTxFifo(fifo);
  for (const LengthCase& c : kLengths)
  {
    SCOPED_TRACE(c.length);
    const size_t before = adapter_->Sent().size();
    LogRecorder errors;
    DescribeTxFrame(static_cast<int>(dev9.txBdIndex), c.length, TxPointer(4));
    StartTransmission();
    EXPECT_EQ(adapter_->Sent().size(), before + (c.sent ? 1 : 0));
    if (c.sent)
      EXPECT_EQ(adapter_->Sent().back(), Bytes(fifo.begin() + 4, fifo.begin() + 4 + c.length));
    else
      EXPECT_NE(errors.Text().find("DEV9: SMAP: ERROR : Trying to send packet too big."), std::string::npos);
    // Refused or not, the descriptor is done with.
    EXPECT_EQ(Dev9Mirror16(kSmapTxBdFirst + 8 * (dev9.txBdIndex - 1)) & kSmapBdReady, 0);
  }
}

TEST_F(SmapFrames, TransmitWithoutAReadyDescriptorRaisesNotReady)
{
  LogRecorder errors;
  StartTransmission();
  EXPECT_TRUE(adapter_->Sent().empty());
  EXPECT_EQ(dev9.irqCause, kIrqTxNotReady);
  EXPECT_NE(errors.Text().find("DEV9: SMAP: WARN : Current BD_TX was not ready, but packet send request was made"),
            std::string::npos);
}

TEST_F(SmapFrames, DriversDetectionFrameResetsBothSidesAndIsSent)
{
  // Written word by word through the data register, each word its own offset.
  for (uint32_t offset = 0; offset < 1516; offset += 4)
    DEV9RegisterWrite32(kSmapTxFifoData, offset);
  DescribeTxFrame(0, 1514, TxPointer(0));
  LogRecorder log;
  StartTransmission();
  EXPECT_EQ(adapter_->Sent().size(), 1u);
  EXPECT_EQ(dev9.irqCause, kIrqRxDone | kIrqTxNotReady | kIrqTxDone);
  EXPECT_NE(log.Text().find("DEV9: Adapter Detection Hack - Resetting RX/TX"), std::string::npos);

  // The same bytes elsewhere in the FIFO are an ordinary frame.
  dev9.irqCause = 0;
  DescribeTxFrame(1, 1514, TxPointer(4));
  StartTransmission();
  EXPECT_EQ(dev9.irqCause, kIrqTxDone);
}

TEST_F(SmapFrames, ReceivedFrameIsStoredAcrossTheFifoEnd)
{
  dev9.rxFifoWritePos = 16380;
  Dev9SetMirror32(kSmapRxFifoRdPtr, 16380);
  const Bytes frame = Pattern(60, 0x40);
  ASSERT_TRUE(rx_fifo_can_rx());
  SmapReceiveFrame(PacketOf(frame));

  EXPECT_EQ(RxDescriptorField(0, 0) & kSmapBdEmpty, 0);
  EXPECT_EQ(RxDescriptorField(0, 4), 60);
  EXPECT_EQ(RxDescriptorField(0, 6), 0x4000 + 16380);
  EXPECT_EQ(DEV9RegisterRead32(kSmapRxFifoFrameCnt), 1u);
  EXPECT_EQ(dev9.rxBdIndex, 1u);
  EXPECT_EQ(dev9.rxFifoWritePos, 56);

  // The interrupt comes on the IOP's next catch-up, once.
  EXPECT_EQ(dev9.irqCause, 0);
  DEV9CatchUp(1);
  EXPECT_EQ(dev9.irqCause, kIrqRxDone);
  dev9.irqCause = 0;
  DEV9CatchUp(1);
  EXPECT_EQ(dev9.irqCause, 0);
  EXPECT_EQ(ata->asyncCycles, 2u);

  // The guest takes it out by DMA from the read pointer.
  DEV9RegisterWrite16(kSpeedDmaCtrl, 1);
  DEV9RegisterWrite8(kSmapRxFifoCtrl, 0x2);
  Bytes memory(60);
  DEV9readDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), 120);
  EXPECT_EQ(memory, frame);
  EXPECT_EQ(DEV9RegisterRead32(kSmapRxFifoRdPtr), 56u);
  EXPECT_EQ(Dev9Mirror8(kSmapRxFifoCtrl) & 0x2, 0);
}

TEST_F(SmapFrames, DataRegisterReadsTheFifoWordByWord)
{
  const Bytes frame = Pattern(10, 0x90);
  SmapReceiveFrame(PacketOf(frame));
  Bytes read;
  for (int i = 0; i < 3; i++)
  {
    const uint32_t word = DEV9RegisterRead32(kSmapRxFifoData);
    read.insert(read.end(), reinterpret_cast<const uint8_t*>(&word), reinterpret_cast<const uint8_t*>(&word) + 4);
  }
  EXPECT_EQ(Bytes(read.begin(), read.begin() + 10), frame);
  EXPECT_EQ(DEV9RegisterRead32(kSmapRxFifoRdPtr), 12u);
}

TEST_F(SmapFrames, ReceiveSideTakesAFrameOnlyWithCountSpaceAndAnEmptyDescriptor)
{
  EXPECT_TRUE(rx_fifo_can_rx());
  Dev9SetMirror8(kSmapRxFifoFrameCnt, 64);
  EXPECT_FALSE(rx_fifo_can_rx());
  Dev9SetMirror8(kSmapRxFifoFrameCnt, 63);
  EXPECT_TRUE(rx_fifo_can_rx());

  dev9.rxFifoWritePos = 14871;
  EXPECT_FALSE(rx_fifo_can_rx());
  Dev9SetMirror32(kSmapRxFifoRdPtr, 1);
  EXPECT_TRUE(rx_fifo_can_rx());

  // The descriptor the next frame goes to is still the guest's.
  DEV9RegisterWrite16(kSmapRxBdFirst, 0);
  EXPECT_FALSE(rx_fifo_can_rx());
  LogRecorder errors;
  SmapReceiveFrame(PacketOf(Pattern(61)));
  EXPECT_NE(errors.Text().find("DEV9: ERROR : Discarding 64 bytes (RX0 not ready)"), std::string::npos);
  EXPECT_EQ(dev9.rxBdIndex, 0u);
  EXPECT_FALSE(fireIntR.load());
}

} // namespace
