// The network adapter for EthApi "PCAP Switched" and "PCAP Bridged": the guest's Ethernet frames
// go straight onto a host interface (named by EthDevice) through the packet-capture library, and
// frames captured there come back. Switched listens promiscuously for the guest's own MAC;
// bridged shares the host interface's MAC by rewriting addresses both ways.
#pragma once

#include "vemux/DEV9/NetAdapter.h"

#include <atomic>
#include <vector>

typedef struct pcap pcap_t;

class PCAPAdapter final : public NetAdapter
{
public:
  PCAPAdapter();
  ~PCAPAdapter() override;

  bool isBlocking() override { return blocking; }
  bool isInitialised() override { return adhandle != nullptr; }
  bool recv(NetPacket* packet) override;
  bool send(NetPacket* packet) override;
  void reloadSettings() override;

  // Each capture device that is a host interface, twice: switched, then bridged.
  static std::vector<NetAdapterEntry> ListAdapters();

private:
  bool Open();
  void CloseHandle();
  void RewriteForHost(NetPacket* packet);
  void RewriteForGuest(NetPacket* packet);
  void CutTrailingBytes(NetPacket* packet) const;

  pcap_t* adhandle = nullptr;
  bool blocking = false;
  bool switched = false;
  // The guest's address as last seen in a frame it sent; bridged mode aims replies at it.
  std::atomic<IPv4Address> bridgedGuestIP{};
  MacAddress hostMAC;
};
