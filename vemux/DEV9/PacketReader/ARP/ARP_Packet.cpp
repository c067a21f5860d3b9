#include "vemux/DEV9/PacketReader/ARP/ARP_Packet.h"

#include "common/Logger.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

#include <algorithm>

namespace PacketReader::ARP {

namespace {

constexpr int32_t kFixedLength = 8;

int32_t PacketLength(int32_t hardwareLength, int32_t protocolLength)
{
  return kFixedLength + 2 * (hardwareLength + protocolLength);
}

void WriteAddress(uint8_t* buffer, int32_t* offset, const std::vector<uint8_t>& address, uint8_t length)
{
  const int32_t kept = std::min<int32_t>(length, static_cast<int32_t>(address.size()));
  WriteBytes(buffer, offset, address.data(), kept);
  std::fill(buffer + *offset, buffer + *offset + (length - kept), 0);
  *offset += length - kept;
}

} // namespace

ARP_Packet::ARP_Packet(uint8_t hardwareAddressLength, uint8_t protocolAddressLength)
  : senderHardwareAddress(hardwareAddressLength), senderProtocolAddress(protocolAddressLength),
    targetHardwareAddress(hardwareAddressLength), targetProtocolAddress(protocolAddressLength),
    m_hardwareAddressLength(hardwareAddressLength), m_protocolAddressLength(protocolAddressLength)
{
}

std::unique_ptr<ARP_Packet> ARP_Packet::Parse(const uint8_t* bytes, int32_t count)
{
  if (count < kFixedLength || count < PacketLength(bytes[4], bytes[5]))
  {
    LogError("DEV9: ARP_Packet: %d bytes do not hold the packet, dropping", count);
    return nullptr;
  }
  const uint8_t hardwareLength = bytes[4];
  const uint8_t protocolLength = bytes[5];
  auto arp = std::make_unique<ARP_Packet>(hardwareLength, protocolLength);
  arp->hardwareType = ReadBigEndian16(bytes);
  arp->protocol = ReadBigEndian16(bytes + 2);
  arp->op = ReadBigEndian16(bytes + 6);
  const uint8_t* at = bytes + kFixedLength;
  for (std::vector<uint8_t>* address : {&arp->senderHardwareAddress, &arp->senderProtocolAddress,
                                        &arp->targetHardwareAddress, &arp->targetProtocolAddress})
  {
    address->assign(at, at + address->size());
    at += address->size();
  }
  return arp;
}

int32_t ARP_Packet::ByteLength()
{
  return PacketLength(m_hardwareAddressLength, m_protocolAddressLength);
}

void ARP_Packet::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteBigEndian16(buffer, offset, hardwareType);
  WriteBigEndian16(buffer, offset, protocol);
  WriteByte(buffer, offset, m_hardwareAddressLength);
  WriteByte(buffer, offset, m_protocolAddressLength);
  WriteBigEndian16(buffer, offset, op);
  WriteAddress(buffer, offset, senderHardwareAddress, m_hardwareAddressLength);
  WriteAddress(buffer, offset, senderProtocolAddress, m_protocolAddressLength);
  WriteAddress(buffer, offset, targetHardwareAddress, m_hardwareAddressLength);
  WriteAddress(buffer, offset, targetProtocolAddress, m_protocolAddressLength);
}

std::unique_ptr<Payload> ARP_Packet::Duplicate()
{
  return std::make_unique<ARP_Packet>(*this);
}

std::unique_ptr<ARP_PayloadEditor> ARP_PayloadEditor::Edit(PayloadPtrEditor* payload)
{
  const int32_t count = payload->ByteLength();
  if (count < kFixedLength || count < PacketLength(payload->Data()[4], payload->Data()[5]))
  {
    LogError("DEV9: ARP_Packet: %d bytes do not hold the packet, dropping", count);
    return nullptr;
  }
  return std::unique_ptr<ARP_PayloadEditor>(new ARP_PayloadEditor(payload));
}

uint8_t* ARP_PayloadEditor::SenderHardwareAddress()
{
  return m_payload->Data() + kFixedLength;
}

uint8_t* ARP_PayloadEditor::SenderProtocolAddress()
{
  return SenderHardwareAddress() + HardwareLength();
}

uint8_t* ARP_PayloadEditor::TargetHardwareAddress()
{
  return SenderProtocolAddress() + ProtocolLength();
}

uint8_t* ARP_PayloadEditor::TargetProtocolAddress()
{
  return TargetHardwareAddress() + HardwareLength();
}

int32_t ARP_PayloadEditor::ArpLength() const
{
  return PacketLength(HardwareLength(), ProtocolLength());
}

} // namespace PacketReader::ARP
