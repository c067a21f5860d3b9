#include "vemux/DEV9/SocketAdapter.h"

#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/HostAdapters.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/ARP/ARP_Packet.h"
#include "vemux/DEV9/PacketReader/EthernetPacket.h"
#include "vemux/DEV9/PacketReader/IP/ICMP/ICMP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"
#include "vemux/DEV9/Sessions/TCP_Session.h"
#include "vemux/DEV9/Sessions/UDP_FixedPort.h"
#include "vemux/DEV9/Sessions/UDP_Session.h"
#include "vemux/Host/Host.h"

#include <thread>

using PacketReader::EthernetPacket;
using PacketReader::PayloadPtr;
using PacketReader::IP::IP_Packet;
using namespace Sessions;

namespace {

// The adapter whose `send` or `reset` this thread is inside: sessions it closes go to that
// adapter's send delete queue. Any other thread is a receiving one.
thread_local const SocketAdapter* t_sendingAdapter = nullptr;

class SendingMark
{
public:
  explicit SendingMark(const SocketAdapter* adapter) : m_previous(std::exchange(t_sendingAdapter, adapter)) {}
  ~SendingMark() { t_sendingAdapter = m_previous; }

private:
  const SocketAdapter* m_previous;
};

bool LookUpHostAdapter(HostAdapter* record)
{
  const std::string& device = g_emulator_config.DEV9.EthDevice;
  if (device == "Auto")
  {
    if (GetWin32AdapterAuto(record))
      return true;
    LogError("DEV9: Socket: Auto Selection Failed, Check You Connection or Manually Specify Adapter");
    return false;
  }
  if (GetWin32Adapter(device, record))
    return true;
  LogError("DEV9: Socket: Failed to Get Adapter");
  return false;
}

// The transport message of a datagram read from a frame; null, with its error line, when it
// cannot be read.
template <typename Message>
std::unique_ptr<Message> ParseCarried(IP_Packet& packet)
{
  auto* data = static_cast<PacketReader::IP::IP_PayloadPtr*>(packet.CarriedPayload());
  return Message::Parse(data->Data(), data->ByteLength());
}

// The bytes of a payload read from a frame.
const uint8_t* BorrowedBytes(PacketReader::Payload* payload)
{
  return static_cast<PayloadPtr*>(payload)->Data();
}

} // namespace

SocketAdapter::SocketAdapter()
{
  HostAdapter record;
  if (!LookUpHostAdapter(&record))
    return;
  if (g_emulator_config.DEV9.EthDevice != "Auto")
  {
    const std::optional<IPv4Address> address = GetAdapterIP(&record);
    if (!address)
    {
      LogError("DEV9: Socket: Failed To Get Adapter IP");
      return;
    }
    hostAdapterIP = *address;
  }
  InitInternalServer(&record, true, kGuestIP, kSubnetMask, kInternalServerIP);
  if (const std::optional<MacAddress> hostMAC = GetAdapterMAC(&record))
  {
    MacAddress mac = ps2MAC;
    mac.bytes[4] = hostMAC->bytes[5];
    mac.bytes[5] = hostMAC->bytes[4];
    setMacAddress(&mac);
  }
  else
    LogError("DEV9: Socket: Failed to get MAC address for adapter");
  initialised = true;
}

SocketAdapter::~SocketAdapter()
{
  const std::vector<Key> keys = connections.Keys();
  LogVerbose("DEV9: Socket: Closing %d Connections", static_cast<int>(keys.size()));
  for (const Key& key : keys)
  {
    BaseSession* session = nullptr;
    if (connections.TryGet(key, &session))
      delete session;
  }
  connections.Clear();
  fixedUdpPorts.Clear();
  LogVerbose("DEV9: Socket: Found %d Connections in send delete queue", static_cast<int>(sendDeleteQueue.size()));
  LogVerbose("DEV9: Socket: Found %d Connections in recv delete queue", static_cast<int>(recvDeleteQueue.size()));
  for (BaseSession* session : sendDeleteQueue)
    delete session;
  for (BaseSession* session : recvDeleteQueue)
    delete session;
  sendDeleteQueue.clear();
  recvDeleteQueue.clear();
  std::unique_ptr<EthernetPacket> frame;
  while (replyFrames.HasClaimedNodes())
  {
    if (!replyFrames.TryDequeue(frame))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<NetAdapterEntry> SocketAdapter::ListAdapters()
{
  using NetApi = VemuxConfig::NetworkAdapterOptions::NetApi;
  std::vector<NetAdapterEntry> entries;
  entries.push_back({NetApi::Sockets, Host::LookupTranslationAsString("DEV9", "Auto"), "Auto"});
  for (const HostAdapter& adapter : GetAllWin32Adapters(false))
  {
    if (adapter.loopback || !adapter.up)
      continue;
    entries.push_back({NetApi::Sockets, adapter.friendlyName.empty() ? adapter.name : adapter.friendlyName,
                       adapter.name});
  }
  return entries;
}

bool SocketAdapter::send(NetPacket* packet)
{
  const SendingMark mark(this);
  LogSentFrame(*packet);
  if (NetAdapter::send(packet))
    return true;

  bool result = false;
  if (std::unique_ptr<EthernetPacket> frame = EthernetPacket::Parse(*packet))
  {
    switch (frame->protocol)
    {
      case 0x0000:
      case 0x0C00:
        result = true;
        break;
      case EthernetPacket::kTypeIPv4:
      {
        PacketReader::Payload* payload = frame->CarriedPayload();
        if (std::unique_ptr<IP_Packet> ip = IP_Packet::Parse(BorrowedBytes(payload), payload->ByteLength(), false))
          result = SendIP(*ip);
        break;
      }
      case EthernetPacket::kTypeARP:
        SendARP(*frame);
        result = true;
        break;
      default:
        LogError("DEV9: Socket: Unkown EtherframeType %X", frame->protocol);
        break;
    }
  }
  if (!sendDeleteQueue.empty())
    DestroyQueued(sendDeleteQueue, recvLock);
  return result;
}

void SocketAdapter::SendARP(EthernetPacket& frame)
{
  PacketReader::Payload* payload = frame.CarriedPayload();
  const std::unique_ptr<PacketReader::ARP::ARP_Packet> request =
      PacketReader::ARP::ARP_Packet::Parse(BorrowedBytes(payload), payload->ByteLength());
  // Only Ethernet-and-IPv4 address lengths can be answered with the gateway's addresses.
  if (!request || request->op != PacketReader::ARP::ARP_Packet::kRequest || request->protocol != 0x0800 ||
      request->HardwareAddressLength() != 6 || request->ProtocolAddressLength() != 4 ||
      std::equal(kGuestIP.bytes.begin(), kGuestIP.bytes.end(), request->targetProtocolAddress.begin()))
    return;
  auto reply = std::make_unique<PacketReader::ARP::ARP_Packet>(6, 4);
  reply->hardwareType = request->hardwareType;
  reply->protocol = request->protocol;
  reply->op = PacketReader::ARP::ARP_Packet::kReply;
  reply->senderHardwareAddress.assign(kInternalMAC.bytes.begin(), kInternalMAC.bytes.end());
  reply->senderProtocolAddress = request->targetProtocolAddress;
  reply->targetHardwareAddress = request->senderHardwareAddress;
  reply->targetProtocolAddress = request->senderProtocolAddress;
  auto replyFrame = std::make_unique<EthernetPacket>(std::move(reply));
  replyFrame->destinationMAC = ps2MAC;
  replyFrame->sourceMAC = kInternalMAC;
  replyFrame->protocol = EthernetPacket::kTypeARP;
  replyFrames.Enqueue(std::move(replyFrame));
}

bool SocketAdapter::SendIP(IP_Packet& packet)
{
  if (!packet.IsHeaderChecksumValid())
  {
    LogError("DEV9: Socket: IP packet with bad CSUM");
    return false;
  }
  // Fragments are not reassembled: a first fragment would go out as a cut datagram and the others
  // would be read as headers they do not have.
  if (packet.MoreFragments() || packet.FragmentOffset() != 0)
  {
    LogError("DEV9: Socket: Fragmented IP packet dropped");
    return false;
  }
  const std::lock_guard lock(sendLock);
  const Key key{packet.destinationIP, packet.protocol, 0, 0};
  switch (packet.protocol)
  {
    case 1:
      return SendICMP(key, packet);
    case 2:
      LogError("DEV9: Socket: IGMP Packets not supported in socket mode");
      return false;
    case 6:
      return SendTCP(key, packet);
    case 17:
      return SendUDP(key, packet);
    default:
      LogError("DEV9: Socket: Unkown IPv4 Protocol %X", packet.protocol);
      return false;
  }
}

void SocketAdapter::AddSession(BaseSession* session, IPv4Address remote)
{
  session->AddClosedHandler([this](BaseSession* closed) { OnSessionClosed(closed); });
  session->remoteIP = remote;
  session->guestIP = kGuestIP;
  connections.Set(session->key, session);
}

bool SocketAdapter::SendICMP(Key key, IP_Packet& packet)
{
  const auto message = ParseCarried<PacketReader::IP::ICMP::ICMP_Packet>(packet);
  if (!message)
    return false;
  BaseSession* session = nullptr;
  if (!connections.TryGet(key, &session) || !session)
  {
    LogVerbose("DEV9: Socket: Creating New ICMP Connection");
    session = new ICMP_Session(key, hostAdapterIP, connections);
    AddSession(session, packet.destinationIP);
  }
  return static_cast<ICMP_Session*>(session)->SendPacket(message.get(), &packet);
}

int SocketAdapter::ForwardToSession(const Key& key, PacketReader::IP::IP_Payload* payload)
{
  BaseSession* session = nullptr;
  if (!connections.TryGet(key, &session) || !session)
    return -1;
  return session->Send(payload) ? 1 : 0;
}

bool SocketAdapter::SendTCP(Key key, IP_Packet& packet)
{
  const auto segment = ParseCarried<PacketReader::IP::TCP::TCP_Packet>(packet);
  if (!segment)
    return false;
  key.guestPort = segment->sourcePort;
  key.remotePort = segment->destinationPort;
  if (const int forwarded = ForwardToSession(key, segment.get()); forwarded >= 0)
    return forwarded == 1;
  LogInfo("DEV9: Socket: Creating New TCP Connection to %d", segment->destinationPort);
  auto* session = new TCP_Session(key, hostAdapterIP);
  AddSession(session, packet.destinationIP);
  return session->Send(segment.get());
}

bool SocketAdapter::SendUDP(Key key, IP_Packet& packet)
{
  const auto datagram = ParseCarried<PacketReader::IP::UDP::UDP_Packet>(packet);
  if (!datagram)
    return false;
  key.guestPort = datagram->sourcePort;
  key.remotePort = datagram->destinationPort;
  if (const int forwarded = ForwardToSession(key, datagram.get()); forwarded >= 0)
    return forwarded == 1;

  const uint16_t port = datagram->sourcePort;
  UDP_FixedPort* fixedPort = nullptr;
  if (!fixedUdpPorts.TryGet(port, &fixedPort) || !fixedPort)
  {
    LogInfo("DEV9: Socket: Binding UDP fixed port %d", port);
    const Key fixedKey{{}, 17, port, 0};
    fixedPort = new UDP_FixedPort(fixedKey, hostAdapterIP, port);
    fixedPort->AddClosedHandler([this](BaseSession* closed) { OnFixedPortClosed(closed); });
    fixedPort->remoteIP = {};
    fixedPort->guestIP = kGuestIP;
    connections.Set(fixedKey, fixedPort);
    fixedUdpPorts.Set(port, fixedPort);
    fixedPort->Open();
  }
  LogInfo("DEV9: Socket: Creating New UDP Connection from fixed port %d to %d", port, datagram->destinationPort);
  const IPv4Address destination = packet.destinationIP;
  const bool isBroadcast = destination == kLimitedBroadcast || destination == kSubnetBroadcast;
  const bool isMulticast = (destination.bytes[0] & 0xF0) == 0xE0;
  BaseSession* flow = fixedPort->NewClientSession(key, isBroadcast, isMulticast);
  if (!flow)
  {
    LogError("DEV9: Socket: Failed to Create New UDP Connection from fixed port");
    LogInfo("DEV9: Socket: Retrying with dynamic port to %d", datagram->destinationPort);
    flow = new UDP_Session(key, hostAdapterIP);
  }
  AddSession(flow, destination);
  return flow->Send(datagram.get());
}

bool SocketAdapter::recv(NetPacket* packet)
{
  bool result = false;
  std::unique_ptr<EthernetPacket> reply;
  if (NetAdapter::recv(packet))
    return true;
  if (replyFrames.TryDequeue(reply))
  {
    if (reply->WriteTo(packet))
    {
      LogReceivedFrame(*packet);
      result = true;
    }
  }
  else
  {
    const std::lock_guard lock(recvLock);
    for (const Key& key : connections.Keys())
    {
      BaseSession* session = nullptr;
      if (!connections.TryGet(key, &session) || !session)
        continue;
      std::optional<IncomingPayload> incoming = session->Receive();
      if (!incoming)
        continue;
      // A payload too large for a frame is dropped with its log line.
      if (WriteGatewayFrame(std::move(incoming->payload), incoming->sourceIP, session->guestIP, packet))
      {
        result = true;
        break;
      }
    }
  }
  if (!recvDeleteQueue.empty())
    DestroyQueued(recvDeleteQueue, sendLock);
  return result;
}

void SocketAdapter::reset()
{
  const SendingMark mark(this);
  const std::vector<Key> keys = connections.Keys();
  LogVerbose("DEV9: Socket: Reset %d Connections", static_cast<int>(keys.size()));
  for (const Key& key : keys)
  {
    BaseSession* session = nullptr;
    if (connections.TryGet(key, &session) && session)
      session->Reset();
  }
}

void SocketAdapter::reloadSettings()
{
  HostAdapter record;
  const bool found = LookUpHostAdapter(&record);
  ReloadInternalServer(found ? &record : nullptr, true, kGuestIP, kSubnetMask, kInternalServerIP);
}

std::vector<BaseSession*>& SocketAdapter::DeleteQueueForThisThread()
{
  return t_sendingAdapter == this ? sendDeleteQueue : recvDeleteQueue;
}

void SocketAdapter::DestroyQueued(std::vector<BaseSession*>& queue, std::mutex& otherThreadLock)
{
  const std::lock_guard lock(otherThreadLock);
  for (BaseSession* session : queue)
    delete session;
  queue.clear();
}

void SocketAdapter::OnSessionClosed(BaseSession* session)
{
  if (!connections.Remove(session->key))
    return;
  DeleteQueueForThisThread().push_back(session);
  switch (session->key.protocol)
  {
    case 1:
    case 2:
      LogInfo("DEV9: Socket: Closed Dead ICMP Connection");
      break;
    case 6:
      LogInfo("DEV9: Socket: Closed Dead TCP Connection to %d", session->key.remotePort);
      break;
    case 17:
      LogInfo("DEV9: Socket: Closed Dead UDP Connection to %d", session->key.remotePort);
      break;
    default:
      LogInfo("DEV9: Socket: Closed Dead Unk Connection");
      break;
  }
}

void SocketAdapter::OnFixedPortClosed(BaseSession* session)
{
  if (!connections.Remove(session->key))
    return;
  auto* fixedPort = static_cast<UDP_FixedPort*>(session);
  fixedUdpPorts.Remove(fixedPort->Port());
  DeleteQueueForThisThread().push_back(session);
  LogInfo("DEV9: Socket: Unbound fixed port %d", fixedPort->Port());
}
