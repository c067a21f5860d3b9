#include "vemux/DEV9/InternalServers/InternalDnsServer.h"

#include "common/Logger.h"
#include "platform/netif/HostLookup.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/HostAdapters.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DNS/DNS_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include <chrono>
#include <thread>
#include <vector>

using PacketReader::IP::IP_Payload;
using PacketReader::IP::UDP::UDP_Packet;
using PacketReader::IP::UDP::DNS::DNS_Packet;
using PacketReader::IP::UDP::DNS::DNS_QuestionEntry;

namespace {

constexpr uint16_t kTypeA = 1;
constexpr uint16_t kClassIN = 1;
constexpr uint8_t kServerFailure = 2;
constexpr uint32_t kAnswerTimeToLive = 10800;
constexpr int32_t kLargestResponse = 512;
constexpr IPv4Address kLoopback{{127, 0, 0, 1}};
// How long closing waits for look-ups that could not be cancelled.
constexpr std::chrono::seconds kCloseWait{2};

} // namespace

// One query being resolved: its A/IN names in order (a name asked twice is listed twice) and the
// address found for each, 0 until one is.
struct InternalDnsServer::PendingDnsQuery
{
  std::atomic<int32_t> remaining;
  std::vector<std::string> names;
  std::unique_ptr<DNS_Packet> response;
  uint16_t clientPort;
  // One entry per name, written only by the thread that resolves that name.
  std::vector<IPv4Address> results;
};

InternalDnsServer::InternalDnsServer(std::function<void()> replySignal)
  : m_replySignal(std::move(replySignal)), m_adapterIP(kLoopback), m_lookups(std::make_unique<netif::HostLookups>())
{
}

InternalDnsServer::~InternalDnsServer()
{
  m_lookups->cancelPending();
  const auto limit = std::chrono::steady_clock::now() + kCloseWait;
  while (m_outstanding.load() > 0 && std::chrono::steady_clock::now() < limit)
  {
    if (!TakeReply())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_lookups->close();
  if (const int32_t abandoned = m_outstanding.load(); abandoned > 0)
    LogError("DEV9: DNS: %d queries still resolving at close, dropping them", abandoned);
  // After closing no look-up completes a query, so no enqueue is under way.
  std::unique_ptr<UDP_Packet> reply;
  while (m_replies.TryDequeue(reply))
    reply.reset();
}

void InternalDnsServer::Configure(const HostAdapter* adapter, IPv4Address, IPv4Address, IPv4Address)
{
  const std::optional<IPv4Address> address = GetAdapterIP(adapter);
  if (!address)
    LogError("DEV9: Failed To Get Adapter IP");
  m_adapterIP = address.value_or(kLoopback);

  m_hosts.clear();
  for (const VemuxConfig::NetworkAdapterOptions::HostEntry& entry : g_emulator_config.DEV9.EthHosts)
    if (entry.Enabled)
      m_hosts[entry.Url] = IPv4Address{entry.Address};
}

bool InternalDnsServer::HandleQuery(UDP_Packet& query)
{
  const std::vector<uint8_t> bytes = SerializedBytes(*query.CarriedPayload());
  std::unique_ptr<DNS_Packet> dns = DNS_Packet::Parse(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (!dns)
    return true;
  if (dns->GetOpCode() != 0 || dns->questions.empty() || dns->GetQR())
  {
    LogError("DEV9: DNS: Unexpected OpCode %d or no question in a query, dropping", dns->GetOpCode());
    return true;
  }

  std::vector<std::string> names;
  for (const DNS_QuestionEntry& question : dns->questions)
  {
    if (question.entryType == kTypeA && question.entryClass == kClassIN)
      names.push_back(question.name);
    else
      LogError("DEV9: Unexpected question type of class, T: %d C: %d", question.entryType, question.entryClass);
  }
  if (names.empty())
    return true;
  if (dns->GetTC())
  {
    LogError("DEV9: Truncated DNS packet Not Supported");
    return true;
  }

  auto response = std::make_unique<DNS_Packet>();
  response->id = dns->id;
  response->SetQR(true);
  response->SetRD(true);
  response->SetRA(true);
  response->questions = dns->questions;

  auto pending = std::make_shared<PendingDnsQuery>();
  pending->remaining = static_cast<int32_t>(names.size());
  pending->names = names;
  pending->response = std::move(response);
  pending->clientPort = query.sourcePort;
  pending->results.resize(names.size());
  m_outstanding++;
  // The local list: the query's own may be taken by the thread that completes it.
  for (size_t i = 0; i < names.size(); i++)
  {
    if (!LookUpInHosts(names[i], *pending, i))
      StartHostLookup(names[i], pending, i);
  }
  return true;
}

bool InternalDnsServer::LookUpInHosts(std::string name, PendingDnsQuery& query, size_t index)
{
  for (char& c : name)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  const auto found = m_hosts.find(name);
  if (found == m_hosts.end())
    return false;
  query.results[index] = found->second;
  LogInfo("DEV9: DNS: %s found in hosts", name.c_str());
  NameResolved(query);
  return true;
}

void InternalDnsServer::StartHostLookup(const std::string& name, const std::shared_ptr<PendingDnsQuery>& query,
                                        size_t index)
{
  m_lookups->start(name,
                   [this, query, index](const netif::LookupResult& result) { OnHostLookupDone(result, *query, index); });
}

void InternalDnsServer::OnHostLookupDone(const netif::LookupResult& result, PendingDnsQuery& query, size_t index)
{
  const std::string& name = query.names[index];
  switch (result.outcome)
  {
    case netif::LookupOutcome::found: query.results[index] = IPv4Address{result.address}; break;
    case netif::LookupOutcome::notFound: LogError("DEV9: Internal DNS failed to find host %s", name.c_str()); break;
    case netif::LookupOutcome::failed:
      LogError("DEV9: Internal DNS failed to find host %s", name.c_str());
      LogError("DEV9: with unexpected error code %d", result.code);
      break;
  }
  NameResolved(query);
}

void InternalDnsServer::NameResolved(PendingDnsQuery& query)
{
  // The last name's thread completes the query, after every other name's result is written.
  if (query.remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
    CompleteQuery(query);
}

void InternalDnsServer::CompleteQuery(PendingDnsQuery& query)
{
  std::unique_ptr<DNS_Packet> response = std::move(query.response);
  const IPv4Address adapterIP = m_adapterIP;
  for (size_t i = 0; i < query.names.size(); i++)
  {
    IPv4Address address = query.results[i];
    if (address.IsZero())
    {
      response->SetRCode(kServerFailure);
      continue;
    }
    if (address == kLoopback)
      address = adapterIP;
    response->answers.emplace_back(query.names[i], kTypeA, kClassIN,
                                   std::vector<uint8_t>(address.bytes.begin(), address.bytes.end()), kAnswerTimeToLive);
  }
  if (response->ByteLength() > kLargestResponse)
  {
    LogError("DEV9: Generated DNS response too large, dropping");
    m_outstanding--;
    return;
  }
  auto datagram = std::make_unique<UDP_Packet>(std::move(response));
  datagram->sourcePort = kDnsServerPort;
  datagram->destinationPort = query.clientPort;
  m_replies.Enqueue(std::move(datagram));
  m_replySignal();
}

std::unique_ptr<IP_Payload> InternalDnsServer::TakeReply()
{
  std::unique_ptr<UDP_Packet> reply;
  if (!m_replies.TryDequeue(reply))
    return nullptr;
  m_outstanding--;
  return reply;
}
