// The network back-end interface every adapter implements (packet capture, TAP, sockets), with
// the work the base does for all of them: the guest's MAC address and its EEPROM copy, frame
// acceptance, and the internal DHCP and DNS servers with their reply path.
#pragma once

#include "common/Threading.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/PacketReader/Addresses.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class InternalServer;
struct HostAdapter;
namespace PacketReader::IP {
class IP_Payload;
}
struct NetPacket;

// One line of an adapter list: the API it belongs to, the name shown, and the identifier stored
// in EthDevice.
struct NetAdapterEntry
{
  VemuxConfig::NetworkAdapterOptions::NetApi type;
  std::string name;
  std::string id;
};

class NetAdapter
{
public:
  // Builds an internal server around the callback it calls after queuing a reply.
  using InternalServerMaker = std::function<std::unique_ptr<InternalServer>(std::function<void()> replySignal)>;

  // The internal servers' address and the MAC their frames come from.
  static constexpr IPv4Address kInternalServerIP{{192, 0, 2, 1}};
  static constexpr MacAddress kInternalMAC{{0x76, 0x6D, 0xF4, 0x63, 0x30, 0x31}};
  static constexpr MacAddress kBroadcastMAC{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  static constexpr IPv4Address kLimitedBroadcast{{255, 255, 255, 255}};
  static constexpr MacAddress kDefaultGuestMAC{{0x00, 0x04, 0x1F, 0x82, 0x30, 0x31}};
  // The time to live of every datagram the adapter writes for the guest.
  static constexpr uint8_t kTimeToLive = 64;

  NetAdapter(const NetAdapter&) = delete;
  NetAdapter& operator=(const NetAdapter&) = delete;
  // Stops the internal-server thread, then destroys the servers.
  virtual ~NetAdapter();

  // `recv` waits for a frame.
  virtual bool isBlocking() = 0;
  // The adapter opened its host device.
  virtual bool isInitialised() = 0;
  // Writes a frame for the guest into `packet`; the base gives the internal servers' replies
  // unless their own thread delivers them.
  virtual bool recv(NetPacket* packet);
  // Offers the guest's frame; the base answers whether the internal servers consumed it. A back
  // end logs the frame, asks the base, and sends the frame itself only on false.
  virtual bool send(NetPacket* packet);
  // The guest reset the emulated PHY.
  virtual void reset();
  // Applies changed settings without reopening.
  virtual void reloadSettings() = 0;
  // Wakes a `recv` that is waiting, so the receive thread can end.
  virtual void close();

protected:
  // With the internal DHCP and DNS servers.
  NetAdapter();
  // With the given internal servers; an empty maker leaves that server out.
  NetAdapter(const InternalServerMaker& makeDhcpServer, const InternalServerMaker& makeDnsServer);

  // Null means 00:04:1F:82:30:31. Stores it in ps2MAC and in the EEPROM's words 0-2 with their
  // sum in word 3.
  void setMacAddress(const MacAddress* mac);
  // A frame for the guest: addressed to ps2MAC or broadcast and not the guest's own coming back.
  // Sets the packet's size on true.
  bool acceptFrame(NetPacket* packet, int32_t length);
  // Configures the servers from the host adapter record (null allowed) and the overrides (zero:
  // none), and starts the internal-server thread when the adapter blocks.
  void InitInternalServer(const HostAdapter* adapter, bool dhcpForce = false, IPv4Address ipOverride = {},
                          IPv4Address subnetOverride = {}, IPv4Address gatewayOverride = {});
  // The same without starting a thread.
  void ReloadInternalServer(const HostAdapter* adapter, bool dhcpForce = false, IPv4Address ipOverride = {},
                            IPv4Address subnetOverride = {}, IPv4Address gatewayOverride = {});
  // Writes the payload into `packet` as an IPv4 datagram with time to live 64 in a frame from the
  // gateway to the guest and logs it; false, with an error line, when it does not fit a frame.
  bool WriteGatewayFrame(std::unique_ptr<PacketReader::IP::IP_Payload> payload, IPv4Address source,
                         IPv4Address destination, NetPacket* packet);
  // The DHCP and DNS log lines of a frame the guest sent and of one handed to it.
  void LogSentFrame(const NetPacket& packet);
  void LogReceivedFrame(const NetPacket& packet);

  MacAddress ps2MAC = kDefaultGuestMAC;
  // The guest's address as last seen in a frame to the internal DNS server.
  std::atomic<IPv4Address> ps2IP{};

private:
  // The DHCP and DNS log lines, with the message, of a UDP frame to or from a server port.
  void LogFrame(const NetPacket& packet, bool sentByGuest);
  void ConfigureInternalServers(const HostAdapter* adapter, bool dhcpForce, IPv4Address ipOverride,
                                IPv4Address subnetOverride, IPv4Address gatewayOverride);
  // The next internal-server reply as a frame for the guest; false when none is queued.
  bool TakeInternalReply(NetPacket* packet);
  void SignalReply();
  void InternalServerThread();

  Threading::Thread m_internalRxThread;
  std::atomic<bool> internalRxThreadRunning{false};
  std::mutex m_internalRxMutex;
  std::condition_variable m_internalRxCondition;
  bool internalRxHasData = false;

  std::atomic<bool> dhcpOn{false};
  IPv4Address dhcpLogHostIP;
  std::unique_ptr<InternalServer> dhcpServer;
  std::unique_ptr<InternalServer> dnsServer;
};

// The active adapter while the network runs; set before the receive thread starts and cleared
// after it has been joined.
extern std::unique_ptr<NetAdapter> nif;

// The adapter the EthApi setting chooses, or null when it cannot be built or opened.
std::unique_ptr<NetAdapter> GetNetAdapter();
// The back end built for one EthApi value. Each back end fills its slot; an empty maker gives no
// adapter for that value.
using NetAdapterMaker = std::function<std::unique_ptr<NetAdapter>()>;
void SetNetAdapterMaker(VemuxConfig::NetworkAdapterOptions::NetApi api, NetAdapterMaker maker);
