#include "vemux/DEV9/PacketReader/EthernetPacket.h"

#include "common/Logger.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

#include <cstring>

namespace PacketReader {

namespace {

MacAddress MacAt(const uint8_t* bytes)
{
  MacAddress mac;
  std::memcpy(mac.bytes.data(), bytes, mac.bytes.size());
  return mac;
}

// The frame bytes after the header that lie within the packet's buffer.
int32_t EditableLength(const NetPacket& packet)
{
  const int32_t size = packet.size < NetPacket::kMaxSize ? packet.size : NetPacket::kMaxSize;
  return size > EthernetPacket::kHeaderLength ? size - EthernetPacket::kHeaderLength : 0;
}

} // namespace

EthernetPacket::EthernetPacket(std::unique_ptr<Payload> payload) : m_payload(std::move(payload)) {}

std::unique_ptr<EthernetPacket> EthernetPacket::Parse(const NetPacket& packet)
{
  if (packet.size < kHeaderLength || packet.size > NetPacket::kMaxSize)
  {
    LogError("DEV9: EthernetPacket: Frame of %d bytes, dropping", packet.size);
    return nullptr;
  }
  auto frame = std::make_unique<EthernetPacket>(
    std::make_unique<PayloadPtr>(packet.buffer + kHeaderLength, packet.size - kHeaderLength));
  frame->destinationMAC = MacAt(packet.buffer);
  frame->sourceMAC = MacAt(packet.buffer + 6);
  frame->protocol = ReadBigEndian16(packet.buffer + 12);
  return frame;
}

bool EthernetPacket::WriteTo(NetPacket* packet)
{
  const int32_t size = kHeaderLength + m_payload->ByteLength();
  if (size > NetPacket::kMaxSize)
  {
    LogError("DEV9: Dropping a frame of %d bytes, more than %d", size, NetPacket::kMaxSize);
    return false;
  }
  packet->size = size;
  int32_t offset = 0;
  WriteBytes(packet->buffer, &offset, destinationMAC.bytes.data(), 6);
  WriteBytes(packet->buffer, &offset, sourceMAC.bytes.data(), 6);
  WriteBigEndian16(packet->buffer, &offset, protocol);
  m_payload->Serialize(packet->buffer, &offset);
  return true;
}

EthernetPacketEditor::EthernetPacketEditor(NetPacket* packet)
  : m_packet(packet), m_payload(packet->buffer + EthernetPacket::kHeaderLength, EditableLength(*packet))
{
}

void EthernetPacketEditor::SetDestinationMac(const MacAddress& mac)
{
  std::memcpy(m_packet->buffer, mac.bytes.data(), 6);
}

MacAddress EthernetPacketEditor::GetSourceMac() const
{
  return MacAt(m_packet->buffer + 6);
}

void EthernetPacketEditor::SetSourceMac(const MacAddress& mac)
{
  std::memcpy(m_packet->buffer + 6, mac.bytes.data(), 6);
}

uint16_t EthernetPacketEditor::GetProtocol() const
{
  return ReadBigEndian16(m_packet->buffer + 12);
}

} // namespace PacketReader
