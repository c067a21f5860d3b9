// ARP packets of any hardware and protocol address lengths.
#pragma once

#include "vemux/DEV9/PacketReader/Payload.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PacketReader::ARP {

class ARP_Packet : public Payload
{
public:
  static constexpr uint16_t kRequest = 1;
  static constexpr uint16_t kReply = 2;

  // Four zero-filled addresses of the given lengths; the caller sets the types and operation.
  ARP_Packet(uint8_t hardwareAddressLength, uint8_t protocolAddressLength);
  // Null, with an error line, when the fixed fields or the addresses run past the bytes given.
  static std::unique_ptr<ARP_Packet> Parse(const uint8_t* bytes, int32_t count);

  uint8_t HardwareAddressLength() const { return m_hardwareAddressLength; }
  uint8_t ProtocolAddressLength() const { return m_protocolAddressLength; }

  int32_t ByteLength() override;
  // Each address is written at its length, cut or zero-filled to it.
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<Payload> Duplicate() override;

  uint16_t hardwareType = 0;
  uint16_t protocol = 0;
  uint16_t op = 0;
  std::vector<uint8_t> senderHardwareAddress;
  std::vector<uint8_t> senderProtocolAddress;
  std::vector<uint8_t> targetHardwareAddress;
  std::vector<uint8_t> targetProtocolAddress;

private:
  uint8_t m_hardwareAddressLength;
  uint8_t m_protocolAddressLength;
};

// The ARP packet of an Ethernet frame edited in place: pointers to its addresses in the frame.
class ARP_PayloadEditor
{
public:
  // Null, with an error line, when the payload is too short for its own address lengths.
  static std::unique_ptr<ARP_PayloadEditor> Edit(PayloadPtrEditor* payload);

  uint8_t* SenderHardwareAddress();
  uint8_t* SenderProtocolAddress();
  uint8_t* TargetHardwareAddress();
  uint8_t* TargetProtocolAddress();
  // The ARP packet's bytes: 8 + 2 x (hardware length + protocol length).
  int32_t ArpLength() const;

private:
  explicit ARP_PayloadEditor(PayloadPtrEditor* payload) : m_payload(payload) {}
  uint8_t HardwareLength() const { return m_payload->Data()[4]; }
  uint8_t ProtocolLength() const { return m_payload->Data()[5]; }

  PayloadPtrEditor* m_payload;
};

} // namespace PacketReader::ARP
