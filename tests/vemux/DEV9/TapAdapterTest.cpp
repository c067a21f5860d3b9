// The TAP adapter against the kernel, in a network namespace the test makes: the kernel pings the
// guest through a TAP interface, a waiting recv ends on close, a bridge above the TAP answers for
// it, and frames too large for the SMAP are dropped. Label "root": it needs the privilege and
// fails without it.
#include "Dev9TestSupport.h"
#include "common/LogRecorder.h"

#include "vemux/Config/Config.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/HostAdapters.h"
#include "vemux/DEV9/Net.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/TAPAdapter.h"


#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

namespace {

constexpr const char* kTap = "vtap79";
constexpr uint8_t kGuestIP[4] = {198, 51, 100, 2};

void Sh(const std::string& command)
{
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

uint16_t Checksum(const uint8_t* data, size_t length)
{
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2)
    sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (length & 1)
    sum += static_cast<uint32_t>(data[length - 1] << 8);
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

class TapAdapterTest : public Dev9Fixture
{
protected:
  void SetUp() override
  {
    EnterOwnNetworkNamespace();
    if (HasFatalFailure())
      return;
    Dev9Fixture::SetUp();
    Sh(std::string("ip link set lo up && ip tuntap add dev ") + kTap + " mode tap && ip link set " + kTap +
       " address 00:ff:aa:bb:cc:dd up");
    g_emulator_config.DEV9.EthEnable = true;
    g_emulator_config.DEV9.EthApi = VemuxConfig::NetworkAdapterOptions::NetApi::TAP;
    g_emulator_config.DEV9.EthDevice = kTap;
  }

  // Answers ARP requests for the guest's address and echo requests to it, until `until` ends.
  static void AnswerAsGuest(TAPAdapter& tap, const MacAddress& guest, std::future<int>& until)
  {
    NetPacket packet;
    while (until.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    {
      if (!tap.recv(&packet))
        continue;
      uint8_t* f = packet.buffer;
      const uint16_t type = static_cast<uint16_t>(f[12] << 8 | f[13]);
      if (type == 0x0806 && f[21] == 1 && std::memcmp(f + 38, kGuestIP, 4) == 0)
      {
        std::memcpy(f, f + 6, 6);
        std::memcpy(f + 6, guest.bytes.data(), 6);
        f[21] = 2;
        std::memcpy(f + 32, f + 22, 10); // the asker becomes the target
        std::memcpy(f + 22, guest.bytes.data(), 6);
        std::memcpy(f + 28, kGuestIP, 4);
        tap.send(&packet);
      }
      else if (type == 0x0800 && f[23] == 1 && f[34] == 8 && std::memcmp(f + 30, kGuestIP, 4) == 0)
      {
        std::memcpy(f, f + 6, 6);
        std::memcpy(f + 6, guest.bytes.data(), 6);
        std::memcpy(f + 30, f + 26, 4);
        std::memcpy(f + 26, kGuestIP, 4);
        const size_t ipLength = static_cast<size_t>(f[16] << 8 | f[17]);
        const size_t headerLength = (f[14] & 0xF) * 4u;
        uint8_t* icmp = f + 14 + headerLength;
        icmp[0] = 0;
        icmp[2] = icmp[3] = 0;
        const uint16_t sum = Checksum(icmp, ipLength - headerLength);
        icmp[2] = static_cast<uint8_t>(sum >> 8);
        icmp[3] = static_cast<uint8_t>(sum);
        tap.send(&packet);
      }
    }
  }
};

// The guest's MAC: the first four bytes of the default and the TAP's last two, swapped.
constexpr MacAddress kGuestMac{{0x00, 0x04, 0x1F, 0x82, 0xDD, 0xCC}};

TEST_F(TapAdapterTest, KernelPingsTheGuestThroughTheTap)
{
  Sh(std::string("ip addr add 198.51.100.1/24 dev ") + kTap);
  TAPAdapter tap;
  ASSERT_TRUE(tap.isInitialised());
  EXPECT_EQ(dev9.eeprom[2], 0xCCDD);
  EXPECT_EQ(dev9.eeprom[3], static_cast<uint16_t>(0x0400 + 0x821F + 0xCCDD));

  std::future<int> ping = std::async(std::launch::async, [] {
    return std::system("ping -c 2 -i 0.2 -W 2 198.51.100.2 > /dev/null 2>&1");
  });
  // The ping's last echo arrives after a recv that then waits; close releases it at the end.
  std::thread closer([&] {
    ping.wait();
    tap.close();
  });
  AnswerAsGuest(tap, kGuestMac, ping);
  closer.join();
  EXPECT_EQ(ping.get(), 0);
}

TEST_F(TapAdapterTest, OversizedFramesFromTheHostAreDroppedWithALogLine)
{
  Sh(std::string("ip addr add 198.51.100.1/24 dev ") + kTap + " && ip link set " + kTap + " mtu 9000");
  Sh(std::string("ip neigh add 198.51.100.2 lladdr 00:04:1f:82:dd:cc dev ") + kTap);
  TAPAdapter tap;
  ASSERT_TRUE(tap.isInitialised());
  LogRecorder log;
  // The kernel may send other frames first, or lose the ping on a busy machine: ping again each
  // second until the frame is seen, and close the adapter after the last try so that a waiting
  // recv ends.
  std::atomic<bool> seen{false};
  std::atomic<bool> closed{false};
  std::thread pinger([&] {
    for (int i = 0; i < 30 && !seen; i++)
      std::system("ping -c 1 -s 4000 -W 1 198.51.100.2 > /dev/null 2>&1");
    closed = true;
    tap.close();
  });
  NetPacket packet;
  while (!closed && log.Text().find("Dropped frame of 4042 bytes") == std::string::npos)
    tap.recv(&packet);
  seen = true;
  pinger.join();
  EXPECT_NE(log.Text().find("DEV9: TAP: Dropped frame of 4042 bytes"), std::string::npos) << log.Text();
}

TEST_F(TapAdapterTest, CloseReleasesAWaitingRecv)
{
  // Down, the kernel sends nothing through it.
  Sh(std::string("ip link set ") + kTap + " down");
  TAPAdapter tap;
  ASSERT_TRUE(tap.isInitialised());
  std::future<bool> received = std::async(std::launch::async, [&] {
    NetPacket packet;
    return tap.recv(&packet);
  });
  EXPECT_EQ(received.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  tap.close();
  ASSERT_EQ(received.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(received.get());
}

TEST_F(TapAdapterTest, BridgeAboveTheTapAnswersForIt)
{
  Sh(std::string("ip link add vbr79 type bridge && ip link set vbr79 up && ip link set ") + kTap +
     " master vbr79 && ip addr add 198.51.100.1/24 dev vbr79");
  HostAdapter record;
  ASSERT_TRUE(GetWin32TAPAdapter(kTap, &record));
  EXPECT_EQ(record.name, "vbr79");
  ASSERT_EQ(record.unicast.size(), 1u);
  EXPECT_EQ(record.unicast[0].address, (IPv4Address{{198, 51, 100, 1}}));
  // A TAP on its own answers for itself.
  Sh(std::string("ip link set ") + kTap + " nomaster");
  ASSERT_TRUE(GetWin32TAPAdapter(kTap, &record));
  EXPECT_EQ(record.name, kTap);
}

TEST_F(TapAdapterTest, ListHoldsTapInterfacesOnly)
{
  Sh("ip link add vbr79 type bridge && ip tuntap add dev vtun79 mode tun");
  const std::vector<NetAdapterEntry> list = TAPAdapter::ListAdapters();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, kTap);
  EXPECT_EQ(list[0].name, kTap);
  EXPECT_EQ(list[0].type, VemuxConfig::NetworkAdapterOptions::NetApi::TAP);
}

TEST_F(TapAdapterTest, MissingTapLeavesTheNetworkOff)
{
  g_emulator_config.DEV9.EthDevice = "no/such/tap";
  LogRecorder log;
  StartNetAdapter();
  EXPECT_FALSE(g_emulator_config.DEV9.EthEnable);
  EXPECT_NE(log.Text().find("DEV9: Failed to GetNetAdapter()"), std::string::npos);
}

} // namespace
