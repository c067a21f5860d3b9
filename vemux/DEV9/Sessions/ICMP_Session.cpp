#include "vemux/DEV9/Sessions/ICMP_Session.h"

#include "common/Logger.h"
#include "platform/netif/IcmpEcho.h"
#include "vemux/DEV9/PacketReader/IP/ICMP/ICMP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

#include <algorithm>
#include <cstring>

namespace Sessions {

using PacketReader::IP::IP_Packet;
using PacketReader::IP::ICMP::ICMP_Packet;

namespace {

struct ErrorKind
{
  int type;
  int code;
};

// The answers the host's echo service reports, and so the only ones passed to the guest.
constexpr ErrorKind kKnownAnswers[] = {
    {0, 0},                                                 // echo reply
    {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 7}, // destination unreachable
    {4, 0},                                                 // source quench
    {11, 0}, {11, 1},                                       // time exceeded
};

const uint8_t* BytesOf(PacketReader::Payload* payload)
{
  if (auto* borrowed = dynamic_cast<PacketReader::PayloadPtr*>(payload))
    return borrowed->Data();
  return static_cast<PacketReader::PayloadData*>(payload)->Data();
}

} // namespace

EchoResult CheckedEchoResult(int type, int code)
{
  for (const ErrorKind& known : kKnownAnswers)
    if (known.type == type && known.code == code)
      return {{}, type, code, {}};
  return {{}, -1, type << 8 | code, {}};
}

struct ICMP_Session::PendingEcho
{
  uint8_t headerData[4] = {};
  std::unique_ptr<IP_Packet> request;
  netif::IcmpEcho echo;

  std::optional<EchoResult> Poll()
  {
    std::optional<netif::EchoOutcome> outcome = echo.poll();
    if (!outcome)
      return std::nullopt;
    EchoResult result;
    switch (outcome->kind)
    {
      case netif::EchoOutcome::Kind::TimedOut:
        result.type = -2;
        return result;
      case netif::EchoOutcome::Kind::Unexpected:
        result.code = outcome->code;
        return result;
      default:
        result = CheckedEchoResult(outcome->type, outcome->code);
        break;
    }
    result.address.bytes = outcome->from;
    result.data = std::move(outcome->data);
    return result;
  }
};

ICMP_Session::ICMP_Session(const ConnectionKey& key, IPv4Address hostAdapterIP, ConnectionMap& sessionMap)
  : BaseSession(key, hostAdapterIP), sessionMap(sessionMap)
{
}

ICMP_Session::~ICMP_Session()
{
  std::lock_guard lock(echoLock);
  pendingEchoes.clear();
}

bool ICMP_Session::Send(PacketReader::IP::IP_Payload*)
{
  LogError("DEV9: ICMP: Invalid Call");
  return false;
}

void ICMP_Session::Reset()
{
  RaiseClosed();
}

void ICMP_Session::FinishEcho()
{
  if (--openEchoes == 0)
    RaiseClosed();
}

bool ICMP_Session::SendPacket(PacketReader::IP::IP_Payload* payload, IP_Packet* packet)
{
  auto& message = *static_cast<ICMP_Packet*>(payload);
  const int32_t dataLength = message.CarriedPayload()->ByteLength();
  const uint8_t* data = BytesOf(message.CarriedPayload());
  if (message.type == 8)
  {
    LogVerbose("DEV9: ICMP: Send Ping");
    ++openEchoes;
    auto pending = std::make_unique<PendingEcho>();
    if (!pending->echo.valid())
      LogError("DEV9: ICMP: Failed to Create Icmp File");
    else if (!pending->echo.start(hostAdapterIP.bytes, remoteIP.bytes, packet->timeToLive, message.headerData, data,
                                  static_cast<size_t>(dataLength), std::chrono::milliseconds(kEchoTimeoutMs)))
      LogError("DEV9: ICMP: Failed to send echo, %d", errno);
    else
    {
      std::memcpy(pending->headerData, message.headerData, 4);
      pending->request.reset(static_cast<IP_Packet*>(packet->Duplicate().release()));
      std::lock_guard lock(echoLock);
      pendingEchoes.push_back(std::move(pending));
      return true;
    }
    FinishEcho();
    return false;
  }
  if (message.type == 3 && message.code == 3)
  {
    LogError("DEV9: ICMP: Received Packet Rejected, Port Closed");
    ResetRejected(data, dataLength);
  }
  else if (message.type == 3)
    LogError("DEV9: ICMP: Unsupported ICMP Code For Destination Unreachable %d", message.code);
  else
    LogError("DEV9: ICMP: Unsupported ICMP Type %d", message.type);
  // A session that holds no echo has nothing left to wait for.
  if (openEchoes == 0)
    RaiseClosed();
  return true;
}

void ICMP_Session::ResetRejected(const uint8_t* data, int32_t length)
{
  int32_t start = -1;
  if (length > 0 && (data[0] >> 4) == 4)
    start = 0;
  else
  {
    LogError("DEV9: ICMP: Malformed ICMP Packet");
    for (int32_t k = 1; k <= length - 24; k++)
      if ((data[k] >> 4) == 4)
      {
        LogError("DEV9: ICMP: Payload delayed %d bytes", k);
        start = k;
        break;
      }
  }
  std::unique_ptr<IP_Packet> quoted = start < 0 ? nullptr : IP_Packet::Parse(data + start, length - start, true);
  if (!quoted)
  {
    LogError("DEV9: ICMP: Unable To Recover Data");
    LogError("DEV9: ICMP: Failed To Reset Rejected Connection");
    return;
  }
  uint16_t remotePort = 0;
  uint16_t guestPort = 0;
  if (quoted->protocol == 17 || quoted->protocol == 6)
  {
    const int32_t at = start + quoted->HeaderLength();
    if (length < at + 4)
    {
      LogError("DEV9: ICMP: Malformed ICMP Packet");
      LogError("DEV9: ICMP: Failed To Reset Rejected Connection");
      return;
    }
    remotePort = PacketReader::ReadBigEndian16(data + at);
    guestPort = PacketReader::ReadBigEndian16(data + at + 2);
  }
  BaseSession* session = nullptr;
  if ((sessionMap.TryGet({quoted->sourceIP, quoted->protocol, guestPort, remotePort}, &session) && session) ||
      (sessionMap.TryGet({{}, quoted->protocol, guestPort, 0}, &session) && session))
  {
    session->Reset();
    LogInfo("DEV9: ICMP: Reset Rejected Connection");
    return;
  }
  LogError("DEV9: ICMP: Failed To Reset Rejected Connection");
}

std::optional<IncomingPayload> ICMP_Session::Receive()
{
  std::unique_ptr<PendingEcho> finished;
  EchoResult result;
  {
    std::lock_guard lock(echoLock);
    for (auto it = pendingEchoes.begin(); it != pendingEchoes.end(); ++it)
    {
      if (std::optional<EchoResult> polled = (*it)->Poll())
      {
        result = std::move(*polled);
        finished = std::move(*it);
        pendingEchoes.erase(it);
        break;
      }
    }
  }
  if (!finished)
    return std::nullopt;

  std::optional<IncomingPayload> answer;
  if (result.type == -1)
    LogError("DEV9: ICMP: Unexpected ICMP status %d", result.code);
  else if (result.type == -2)
    LogVerbose("DEV9: ICMP: ICMP timeout");
  else
  {
    std::vector<uint8_t> data;
    if (result.type == 0)
      data = std::move(result.data);
    else
    {
      // An error quotes the guest's request header and the first 8 bytes after it.
      data = PacketReader::SerializedBytes(*finished->request);
      data.resize(std::min(data.size(), static_cast<size_t>(finished->request->HeaderLength() + 8)));
    }
    auto message = std::make_unique<ICMP_Packet>(
        std::make_unique<PacketReader::PayloadData>(data.data(), static_cast<int32_t>(data.size())));
    message->type = static_cast<uint8_t>(result.type);
    message->code = static_cast<uint8_t>(result.code);
    std::memcpy(message->headerData, finished->headerData, 4);
    LogVerbose("DEV9: ICMP: Return Ping");
    answer = IncomingPayload{result.address, std::move(message)};
  }
  finished.reset();
  FinishEcho();
  return answer;
}

} // namespace Sessions
