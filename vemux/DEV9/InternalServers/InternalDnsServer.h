// The DNS server of the network stack: it answers the guest's standard queries for IPv4 addresses,
// names of the hosts setting at once and all others through asynchronous host look-ups, with one
// response per query, queued for the adapter.
#pragma once

#include "vemux/DEV9/InternalServer.h"
#include "vemux/DEV9/LockFreeQueue.h"
#include "vemux/DEV9/PacketReader/Addresses.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace netif {
class HostLookups;
struct LookupResult;
} // namespace netif

class InternalDnsServer : public InternalServer
{
public:
  // `replySignal` is called after every queued response.
  explicit InternalDnsServer(std::function<void()> replySignal);
  // Cancels the look-ups not begun yet and waits at most 2 s for the others; those that finish
  // later drop their answers.
  ~InternalDnsServer() override;

  // Takes the host adapter's address (127.0.0.1 without one) and the enabled hosts entries; the
  // overrides do not concern it.
  void Configure(const HostAdapter* adapter, IPv4Address ipOverride, IPv4Address subnetOverride,
                 IPv4Address gatewayOverride) override;
  bool HandleDatagram(PacketReader::IP::UDP::UDP_Packet& datagram) override { return HandleQuery(datagram); }
  // Answers the A/IN questions of a standard query; queries that are truncated, ask nothing
  // answerable or are not standard get no response. True: the query is always consumed.
  bool HandleQuery(PacketReader::IP::UDP::UDP_Packet& query);
  std::unique_ptr<PacketReader::IP::IP_Payload> TakeReply() override;

private:
  struct PendingDnsQuery;

  // Answers the name at `index` of the query from the hosts table; false when it is not there.
  bool LookUpInHosts(std::string name, PendingDnsQuery& query, size_t index);
  void StartHostLookup(const std::string& name, const std::shared_ptr<PendingDnsQuery>& query, size_t index);
  void OnHostLookupDone(const netif::LookupResult& result, PendingDnsQuery& query, size_t index);
  // Counts one name of the query as resolved; the last one completes the query.
  void NameResolved(PendingDnsQuery& query);
  void CompleteQuery(PendingDnsQuery& query);

  std::function<void()> m_replySignal;
  // Read by the look-up threads that complete queries.
  std::atomic<IPv4Address> m_adapterIP;
  std::unordered_map<std::string, IPv4Address> m_hosts;
  // Queries being resolved plus responses queued and not taken yet.
  std::atomic<int32_t> m_outstanding{0};
  LockFreeQueue<std::unique_ptr<PacketReader::IP::UDP::UDP_Packet>> m_replies;
  std::unique_ptr<netif::HostLookups> m_lookups;
};
