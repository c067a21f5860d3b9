// The adapter's threads: the receive thread feeding the SMAP, holding back what the SMAP cannot
// take yet, stopping in time, and the internal-server thread of a blocking adapter.
#include "Dev9TestSupport.h"
#include "SmapGuest.h"

#include "common/Eventually.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/InternalServer.h"
#include "vemux/DEV9/LockFreeQueue.h"
#include "vemux/DEV9/Net.h"
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using NetApi = VemuxConfig::NetworkAdapterOptions::NetApi;
using PacketReader::IP::IP_Packet;
using PacketReader::IP::IP_Payload;
using PacketReader::IP::IP_PayloadData;

// Frames addressed to the guest, each numbered in its last bytes.
Bytes GuestFrame(int number, size_t size = 100)
{
  Bytes frame = Pattern(size, static_cast<uint8_t>(number));
  std::copy(NetAdapter::kDefaultGuestMAC.bytes.begin(), NetAdapter::kDefaultGuestMAC.bytes.end(), frame.begin());
  frame[6] = 0x02;
  frame[size - 1] = static_cast<uint8_t>(number);
  return frame;
}

uint32_t RxFrameCount()
{
  return DEV9RegisterRead32(kSmapRxFifoFrameCnt) & 0xFF;
}

// The frame of receive descriptor `index` as the guest reads it: by DMA from its pointer.
Bytes GuestReadsFrame(int index)
{
  const uint16_t length = RxDescriptorField(index, 4);
  DEV9RegisterWrite32(kSmapRxFifoRdPtr, RxDescriptorField(index, 6) - 0x4000u);
  DEV9RegisterWrite16(kSpeedDmaCtrl, 1);
  DEV9RegisterWrite8(kSmapRxFifoCtrl, 0x2);
  Bytes memory((length + 3u) & ~3u);
  DEV9readDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), static_cast<int32_t>(memory.size() * 2));
  memory.resize(length);
  return memory;
}

// The guest hands descriptor `index` back.
void GuestFreesDescriptor(int index)
{
  DEV9RegisterWrite16(kSmapRxBdFirst + 8 * static_cast<uint32_t>(index), kSmapBdEmpty);
  DEV9RegisterWrite8(kSmapRxFifoFrameDec, 0);
}

class AdapterThreads : public Dev9Fixture
{
protected:
  // Like a back end, an adapter with servers starts them while it is built.
  RecordingAdapter* Start(bool blocking, const NetAdapter::InternalServerMaker& dns = {})
  {
    RecordingAdapter* made = nullptr;
    SetNetAdapterMaker(NetApi::Sockets, [&] {
      auto adapter = std::make_unique<RecordingAdapter>(blocking, NetAdapter::InternalServerMaker{}, dns);
      if (dns)
        adapter->InitInternalServer(nullptr);
      made = adapter.get();
      return adapter;
    });
    g_emulator_config.DEV9.EthApi = NetApi::Sockets;
    StartNetAdapter();
    return made;
  }
};

TEST_F(AdapterThreads, ReceiveThreadFeedsTheSmapAndTheIopRaisesTheInterrupt)
{
  RecordingAdapter* adapter = Start(false);
  ASSERT_NE(adapter, nullptr);
  for (int i = 0; i < 3; i++)
    adapter->Give(GuestFrame(i));
  ASSERT_TRUE(Eventually([] {
    DEV9CatchUp(1);
    return RxFrameCount() == 3;
  }));
  DEV9CatchUp(1);
  EXPECT_EQ(dev9.irqCause & kIrqRxDone, kIrqRxDone);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(GuestReadsFrame(i), GuestFrame(i));
  StopNetAdapter();
  EXPECT_EQ(nif, nullptr);
}

// Frames the SMAP cannot take stay with the receive thread: none is lost.
TEST_F(AdapterThreads, FullReceiveRingHoldsFramesBackUntilTheGuestFreesDescriptors)
{
  RecordingAdapter* adapter = Start(false);
  for (int i = 0; i < 70; i++)
    adapter->Give(GuestFrame(i));
  ASSERT_TRUE(Eventually([] { return RxFrameCount() == 64; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(RxFrameCount(), 64u);
  EXPECT_LE(adapter->HandedOut(), 65);

  for (int round = 0; round < 6; round++)
  {
    SCOPED_TRACE(round);
    EXPECT_EQ(GuestReadsFrame(round), GuestFrame(round));
    GuestFreesDescriptor(round);
    ASSERT_TRUE(Eventually([] { return RxFrameCount() == 64; }));
    // The descriptor went to the next frame in line.
    ASSERT_TRUE(Eventually([round] { return (RxDescriptorField(round, 0) & kSmapBdEmpty) == 0; }));
  }
  ASSERT_TRUE(Eventually([adapter] { return adapter->HandedOut() == 70; }));
  StopNetAdapter();
  for (int i = 6; i < 64; i++)
    EXPECT_EQ(GuestReadsFrame(i), GuestFrame(i)) << i;
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(GuestReadsFrame(i), GuestFrame(64 + i)) << i;
}

TEST_F(AdapterThreads, StopEndsAReceiveWaitingInItsAdapter)
{
  RecordingAdapter* adapter = Start(true);
  ASSERT_NE(adapter, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The adapter's receive waits with no time limit: only the stop's close can end it.
  const Clock::time_point start = Clock::now();
  StopNetAdapter();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(nif, nullptr);
}

// A DNS server that answers every query with `reply` from the thread that hands it the query.
class EchoServer : public InternalServer
{
public:
  explicit EchoServer(std::function<void()> signal) : m_signal(std::move(signal)) {}
  void Configure(const HostAdapter*, IPv4Address, IPv4Address, IPv4Address) override {}
  bool HandleDatagram(PacketReader::IP::UDP::UDP_Packet&) override
  {
    const uint8_t udp[] = {0, 53, 0x13, 0x88, 0, 10, 0, 0, 0xAB, 0xCD};
    m_replies.Enqueue(std::make_unique<IP_PayloadData>(udp, 10, 17));
    m_signal();
    return true;
  }
  std::unique_ptr<IP_Payload> TakeReply() override
  {
    std::unique_ptr<IP_Payload> reply;
    m_replies.TryDequeue(reply);
    return reply;
  }

private:
  std::function<void()> m_signal;
  LockFreeQueue<std::unique_ptr<IP_Payload>> m_replies;
};

Bytes DnsQueryFrame()
{
  const uint8_t udp[] = {0x13, 0x88, 0, 53, 0, 8, 0, 0};
  IP_Packet ip(std::make_unique<IP_PayloadData>(udp, 8, 17));
  ip.sourceIP = {{192, 0, 2, 100}};
  ip.destinationIP = NetAdapter::kInternalServerIP;
  Bytes frame(14 + 28);
  std::copy(NetAdapter::kInternalMAC.bytes.begin(), NetAdapter::kInternalMAC.bytes.end(), frame.begin());
  std::copy(NetAdapter::kDefaultGuestMAC.bytes.begin(), NetAdapter::kDefaultGuestMAC.bytes.end(), frame.begin() + 6);
  frame[12] = 0x08;
  int32_t offset = 14;
  ip.Serialize(frame.data(), &offset);
  return frame;
}

TEST_F(AdapterThreads, InternalServerThreadStoresRepliesAsTheyAreQueued)
{
  RecordingAdapter* adapter =
    Start(true, [](std::function<void()> signal) { return std::make_unique<EchoServer>(std::move(signal)); });
  // Fill the ring but for one descriptor with frames from the receive thread.
  for (int i = 0; i < 63; i++)
    adapter->Give(GuestFrame(i));
  ASSERT_TRUE(Eventually([] { return RxFrameCount() == 63; }));

  NetPacket query = PacketOf(DnsQueryFrame());
  EXPECT_TRUE(nif->send(&query));
  EXPECT_TRUE(nif->send(&query));
  ASSERT_TRUE(Eventually([] { return RxFrameCount() == 64; }));
  const Bytes reply = GuestReadsFrame(63);
  ASSERT_EQ(reply.size(), 14u + 20 + 10);
  EXPECT_EQ(Bytes(reply.begin() + 6, reply.begin() + 12),
            Bytes(NetAdapter::kInternalMAC.bytes.begin(), NetAdapter::kInternalMAC.bytes.end()));
  EXPECT_EQ(reply.back(), 0xCD);

  // The second reply waits for room and then arrives without another signal.
  GuestFreesDescriptor(0);
  ASSERT_TRUE(Eventually([] { return RxFrameCount() == 64; }));
  EXPECT_EQ(GuestReadsFrame(0), reply);
  StopNetAdapter();
}

} // namespace
