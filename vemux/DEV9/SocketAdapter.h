// The network adapter for EthApi "Sockets": a user-mode gateway. The guest's frames end here;
// ARP is answered locally, and every ICMP echo, TCP connection and UDP flow becomes host
// sockets owned by a session. The guest sees 192.0.2.0/24 behind the gateway 192.0.2.1.
#pragma once

#include "vemux/DEV9/LockFreeQueue.h"
#include "vemux/DEV9/NetAdapter.h"
#include "vemux/DEV9/Sessions/GuardedMap.h"
#include "vemux/DEV9/Sessions/ICMP_Session.h"

#include <memory>
#include <mutex>
#include <vector>

namespace PacketReader {
class EthernetPacket;
namespace IP {
class IP_Packet;
class IP_Payload;
}
} // namespace PacketReader

namespace Sessions {
class UDP_FixedPort;
}

class SocketAdapter final : public NetAdapter
{
public:
  static constexpr IPv4Address kGuestIP{{192, 0, 2, 100}};
  static constexpr IPv4Address kSubnetMask{{255, 255, 255, 0}};
  static constexpr IPv4Address kSubnetBroadcast{{192, 0, 2, 255}};

  SocketAdapter();
  ~SocketAdapter() override;

  bool isBlocking() override { return false; }
  bool isInitialised() override { return initialised; }
  bool recv(NetPacket* packet) override;
  bool send(NetPacket* packet) override;
  void reset() override;
  void reloadSettings() override;

  static std::vector<NetAdapterEntry> ListAdapters();
  // The address settings this back end fixes by itself.
  static int SupportedOptions() { return 15; }

private:
  using IP_Packet = PacketReader::IP::IP_Packet;
  using Key = Sessions::ConnectionKey;

  bool SendIP(IP_Packet& packet);
  bool SendICMP(Key key, IP_Packet& packet);
  bool SendTCP(Key key, IP_Packet& packet);
  bool SendUDP(Key key, IP_Packet& packet);
  void SendARP(PacketReader::EthernetPacket& frame);
  // 1: the session took it, 0: it refused it, -1: no session.
  int ForwardToSession(const Key& key, PacketReader::IP::IP_Payload* payload);
  // Puts a new session into the map with the adapter's closed handler.
  void AddSession(Sessions::BaseSession* session, IPv4Address remote);
  void OnSessionClosed(Sessions::BaseSession* session);
  void OnFixedPortClosed(Sessions::BaseSession* session);
  // The delete queue of the thread that closes a session now.
  std::vector<Sessions::BaseSession*>& DeleteQueueForThisThread();
  void DestroyQueued(std::vector<Sessions::BaseSession*>& queue, std::mutex& otherThreadLock);

  // Filled only on the thread that sends guest frames.
  LockFreeQueue<std::unique_ptr<PacketReader::EthernetPacket>, QueueProducers::One> replyFrames;
  bool initialised = false;
  IPv4Address hostAdapterIP;
  Sessions::ConnectionMap connections;
  GuardedMap<uint16_t, Sessions::UDP_FixedPort*> fixedUdpPorts;
  std::vector<Sessions::BaseSession*> sendDeleteQueue;
  std::vector<Sessions::BaseSession*> recvDeleteQueue;
  std::mutex recvLock;
  std::mutex sendLock;
};
