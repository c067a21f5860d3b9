// The packet-capture adapter on one end of a veth pair in a network namespace the test makes; the
// test stands on the other end with a packet socket and tcpdump. Label "root": it needs the
// privilege and fails without it.
#include "Dev9TestSupport.h"
#include "common/LogRecorder.h"

#include "common/FileSystem.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/Net.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PCAPAdapter.h"
#include "vemux/DEV9/PcapLibrary.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using NetApi = VemuxConfig::NetworkAdapterOptions::NetApi;

const Bytes kHostMac = {0x12, 0x22, 0x33, 0x44, 0x55, 0x66};
const Bytes kGuestMac = {0x00, 0x04, 0x1F, 0x82, 0x66, 0x55};
const Bytes kPeerMac = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
const Bytes kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kGuestIP = {198, 51, 100, 2};
const Bytes kPeerIP = {198, 51, 100, 9};

void Sh(const std::string& command)
{
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

Bytes Frame(const Bytes& destination, const Bytes& source, uint16_t type, Bytes payload)
{
  Bytes frame = destination;
  frame.insert(frame.end(), source.begin(), source.end());
  frame.push_back(static_cast<uint8_t>(type >> 8));
  frame.push_back(static_cast<uint8_t>(type));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// An IPv4 header (no options, UDP) from `source` to `destination` with `data` behind it.
Bytes Ipv4(const Bytes& source, const Bytes& destination, size_t data)
{
  Bytes ip = {0x45, 0, 0, 0, 0, 0, 0, 0, 64, 17, 0, 0};
  const size_t total = 20 + data;
  ip[2] = static_cast<uint8_t>(total >> 8);
  ip[3] = static_cast<uint8_t>(total);
  ip.insert(ip.end(), source.begin(), source.end());
  ip.insert(ip.end(), destination.begin(), destination.end());
  ip.resize(total, 0x5A);
  return ip;
}

// An ARP request or reply for IPv4 over Ethernet.
Bytes Arp(uint16_t op, const Bytes& senderMac, const Bytes& senderIP, const Bytes& targetMac, const Bytes& targetIP)
{
  Bytes arp = {0, 1, 8, 0, 6, 4, 0, static_cast<uint8_t>(op)};
  for (const Bytes* part : {&senderMac, &senderIP, &targetMac, &targetIP})
    arp.insert(arp.end(), part->begin(), part->end());
  return arp;
}

// A packet socket on the far end of the pair.
class FarEnd
{
public:
  explicit FarEnd(const char* name)
  {
    m_fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = static_cast<int>(if_nametoindex(name));
    bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  }
  ~FarEnd() { close(m_fd); }
  void Send(const Bytes& frame) { ASSERT_EQ(send(m_fd, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size())); }
  // The next incoming frame of `type` within a second; empty when none.
  Bytes Receive(uint16_t type)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end)
    {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0)
        continue;
      Bytes frame(65536);
      sockaddr_ll from{};
      socklen_t length = sizeof(from);
      const ssize_t n = recvfrom(m_fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 14 || from.sll_pkttype == PACKET_OUTGOING)
        continue;
      frame.resize(static_cast<size_t>(n));
      if ((frame[12] << 8 | frame[13]) == type)
        return frame;
    }
    return {};
  }

private:
  int m_fd;
};

class PcapAdapterTest : public Dev9Fixture
{
protected:
  void SetUp() override
  {
    EnterOwnNetworkNamespace();
    if (HasFatalFailure())
      return;
    Dev9Fixture::SetUp();
    Sh("ip link add vpc0 address 12:22:33:44:55:66 type veth peer name vpc1 address 02:aa:bb:cc:dd:ee && "
       "ip link set vpc0 mtu 1504 up && ip link set vpc1 mtu 1504 up");
    g_emulator_config.DEV9.EthEnable = true;
    g_emulator_config.DEV9.EthDevice = "vpc0";
  }
  std::unique_ptr<PCAPAdapter> Open(NetApi api)
  {
    g_emulator_config.DEV9.EthApi = api;
    auto adapter = std::make_unique<PCAPAdapter>();
    EXPECT_TRUE(adapter->isInitialised());
    return adapter;
  }
  // Frames the adapter hands over within a second, until `count` of them.
  static std::vector<Bytes> Received(PCAPAdapter& adapter, size_t count)
  {
    std::vector<Bytes> frames;
    NetPacket packet;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (frames.size() < count && std::chrono::steady_clock::now() < end)
    {
      if (adapter.recv(&packet))
        frames.push_back(BytesOf(packet));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
  }
};

TEST_F(PcapAdapterTest, GuestFramesAreSeenByTcpdumpOnTheOtherEnd)
{
  auto adapter = Open(NetApi::PCAP_Switched);
  const std::string out = "/tmp/vemux-pcap-tcpdump-" + std::to_string(getpid());
  Sh("(timeout 5 tcpdump -l -e -n -i vpc1 -c 1 ether src 00:04:1f:82:66:55 > " + out + " 2> " + out +
     ".err &) ; for i in $(seq 50); do grep -q listening " + out + ".err 2>/dev/null && break; sleep 0.1; done");
  NetPacket packet = PacketOf(Frame(kBroadcast, kGuestMac, 0x88B5, Bytes(50, 0x42)));
  EXPECT_TRUE(adapter->send(&packet));
  std::string text;
  for (int i = 0; i < 50 && text.find("length 64") == std::string::npos; i++)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    text = FileSystem::LoadFileText(out.c_str()).value_or("");
  }
  EXPECT_NE(text.find("00:04:1f:82:66:55 > ff:ff:ff:ff:ff:ff, ethertype Unknown (0x88b5), length 64"),
            std::string::npos)
    << text;
  std::remove(out.c_str());
  std::remove((out + ".err").c_str());
}

TEST_F(PcapAdapterTest, SwitchedModePassesTheGuestsMacAndBroadcastOnly)
{
  auto adapter = Open(NetApi::PCAP_Switched);
  FarEnd far("vpc1");
  const Bytes toGuest = Frame(kGuestMac, kPeerMac, 0x88B5, Bytes(46, 1));
  const Bytes toOther = Frame(kPeerMac, kPeerMac, 0x88B5, Bytes(46, 2));
  const Bytes toAll = Frame(kBroadcast, kPeerMac, 0x88B5, Bytes(46, 3));
  const Bytes fromGuest = Frame(kBroadcast, kGuestMac, 0x88B5, Bytes(46, 4));
  for (const Bytes* frame : {&toOther, &toGuest, &fromGuest, &toAll})
    far.Send(*frame);
  const std::vector<Bytes> frames = Received(*adapter, 3);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], toGuest);
  EXPECT_EQ(frames[1], toAll);
}

TEST_F(PcapAdapterTest, TrailingBytesAreCutAndJumboFramesDropped)
{
  auto adapter = Open(NetApi::PCAP_Switched);
  FarEnd far("vpc1");
  // A 60-byte ARP frame keeps its padding; an IPv4 frame loses what lies past its datagram.
  const Bytes arp = Frame(kBroadcast, kPeerMac, 0x0806, Arp(1, kPeerMac, kPeerIP, Bytes(6, 0), kGuestIP));
  Bytes paddedArp = arp;
  paddedArp.resize(60, 0);
  Bytes ip = Frame(kGuestMac, kPeerMac, 0x0800, Ipv4(kPeerIP, kGuestIP, 100));
  const size_t ipLength = ip.size();
  ip.resize(ipLength + 20, 0xEE);
  // A 1514-byte frame of another kind followed by its frame check sequence.
  Bytes withFcs = Frame(kGuestMac, kPeerMac, 0x88B5, Pattern(1500, 1));
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : withFcs)
  {
    crc ^= b;
    for (int i = 0; i < 8; i++)
      crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  crc = ~crc;
  const Bytes plain = withFcs;
  for (int i = 0; i < 4; i++)
    withFcs.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  far.Send(paddedArp);
  far.Send(ip);
  far.Send(withFcs);
  const std::vector<Bytes> frames = Received(*adapter, 3);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], paddedArp);
  EXPECT_EQ(frames[1], Bytes(ip.begin(), ip.begin() + static_cast<std::ptrdiff_t>(ipLength)));
  EXPECT_EQ(frames[2], plain);

  Sh("ip link set vpc1 mtu 9000 && ip link set vpc0 mtu 9000");
  LogRecorder log;
  far.Send(Frame(kGuestMac, kPeerMac, 0x88B5, Bytes(1600, 7)));
  EXPECT_TRUE(Received(*adapter, 1).empty());
  EXPECT_NE(log.Text().find("DEV9: Dropped jumbo frame of size: 1614"), std::string::npos);
}

TEST_F(PcapAdapterTest, BridgedModeSharesTheHostsMac)
{
  auto adapter = Open(NetApi::PCAP_Bridged);
  FarEnd far("vpc1");
  // Out: the source MAC, and ARP's sender hardware address, become the host's.
  NetPacket packet = PacketOf(Frame(kBroadcast, kGuestMac, 0x0806, Arp(1, kGuestMac, kGuestIP, Bytes(6, 0), kPeerIP)));
  ASSERT_TRUE(adapter->send(&packet));
  Bytes seen = far.Receive(0x0806);
  ASSERT_EQ(seen.size(), 42u);
  EXPECT_EQ(Bytes(seen.begin() + 6, seen.begin() + 12), kHostMac);
  EXPECT_EQ(Bytes(seen.begin() + 22, seen.begin() + 28), kHostMac);
  packet = PacketOf(Frame(kPeerMac, kGuestMac, 0x0800, Ipv4(kGuestIP, kPeerIP, 30)));
  ASSERT_TRUE(adapter->send(&packet));
  seen = far.Receive(0x0800);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(Bytes(seen.begin() + 6, seen.begin() + 12), kHostMac);

  // In: frames for the guest's address, sent to the host's MAC, are readdressed to the guest.
  far.Send(Frame(kHostMac, kPeerMac, 0x0800, Ipv4(kPeerIP, kGuestIP, 30)));
  far.Send(Frame(kHostMac, kPeerMac, 0x0806, Arp(2, kPeerMac, kPeerIP, kHostMac, kGuestIP)));
  const std::vector<Bytes> frames = Received(*adapter, 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Bytes(frames[0].begin(), frames[0].begin() + 6), kGuestMac);
  EXPECT_EQ(Bytes(frames[1].begin(), frames[1].begin() + 6), kGuestMac);
  EXPECT_EQ(Bytes(frames[1].begin() + 32, frames[1].begin() + 38), kGuestMac);
}

TEST_F(PcapAdapterTest, ListsEachInterfaceTwiceSwitchedFirst)
{
  const std::vector<NetAdapterEntry> list = PCAPAdapter::ListAdapters();
  std::vector<std::string> vpc0;
  for (const NetAdapterEntry& entry : list)
    if (entry.id == "vpc0")
      vpc0.push_back(std::to_string(static_cast<int>(entry.type)) + " " + entry.name);
  EXPECT_EQ(vpc0, (std::vector<std::string>{"2 vpc0", "1 vpc0"}));
  for (const NetAdapterEntry& entry : list)
    EXPECT_NE(entry.id, "any");
}

TEST_F(PcapAdapterTest, MissingLibraryLeavesTheNetworkOff)
{
  SetPcapLibraryNameForTests("libpcap-missing.so.0.8");
  g_emulator_config.DEV9.EthApi = NetApi::PCAP_Switched;
  LogRecorder log;
  PCAPAdapter adapter;
  EXPECT_FALSE(adapter.isInitialised());
  EXPECT_TRUE(PCAPAdapter::ListAdapters().empty());
  StartNetAdapter();
  EXPECT_FALSE(g_emulator_config.DEV9.EthEnable);
  EXPECT_NE(log.Text().find("DEV9: Failed to GetNetAdapter()"), std::string::npos);
  SetPcapLibraryNameForTests("libpcap.so.0.8");
}

} // namespace
