// UDP datagrams: the ports, the checksum over the pseudo-header, and the data as a payload (raw
// bytes, or a DHCP or DNS message).
#pragma once

#include "vemux/DEV9/PacketReader/IP/IP_Payload.h"
#include "vemux/DEV9/PacketReader/Payload.h"

#include <memory>

namespace PacketReader::IP::UDP {

class UDP_Packet : public IP_Payload
{
public:
  static constexpr uint8_t kProtocol = 17;
  static constexpr int32_t kHeaderLength = 8;

  // Takes the payload; the caller sets the ports.
  explicit UDP_Packet(std::unique_ptr<Payload> payload);
  // Reads a datagram; its data borrows `bytes`. A length field above the bytes given is cut to
  // them with an error line. Null, with an error line, when fewer than 8 bytes are given or the
  // length field is below 8.
  static std::unique_ptr<UDP_Packet> Parse(const uint8_t* bytes, int32_t count);

  Payload* CarriedPayload() { return m_payload.get(); }

  // The payload's length + 8.
  int32_t ByteLength() override;
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  uint8_t ProtocolNumber() override { return kProtocol; }
  bool IsChecksumValid(IPv4Address source, IPv4Address destination) override;
  // A computed checksum of 0 is kept as 0.
  void UpdateChecksum(IPv4Address source, IPv4Address destination) override;
  std::unique_ptr<IP_Payload> Duplicate() override;

  uint16_t sourcePort = 0;
  uint16_t destinationPort = 0;
  uint16_t checksum = 0;

private:
  std::unique_ptr<Payload> m_payload;
};

} // namespace PacketReader::IP::UDP
