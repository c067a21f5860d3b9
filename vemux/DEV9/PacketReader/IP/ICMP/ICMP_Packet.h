// ICMP messages: type, code, checksum over the message alone, the four header data bytes
// (identifier and sequence number of an echo, the word of an error message) and the rest.
#pragma once

#include "vemux/DEV9/PacketReader/IP/IP_Payload.h"
#include "vemux/DEV9/PacketReader/Payload.h"

#include <memory>

namespace PacketReader::IP::ICMP {

class ICMP_Packet : public IP_Payload
{
public:
  static constexpr uint8_t kProtocol = 1;
  static constexpr int32_t kHeaderLength = 8;

  // Takes the payload; the caller sets type, code and header data.
  explicit ICMP_Packet(std::unique_ptr<Payload> payload);
  // Reads a message; its data borrows `bytes`. Null, with an error line, for fewer than 8 bytes.
  static std::unique_ptr<ICMP_Packet> Parse(const uint8_t* bytes, int32_t count);

  Payload* CarriedPayload() { return m_payload.get(); }

  int32_t ByteLength() override;
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  uint8_t ProtocolNumber() override { return kProtocol; }
  // The addresses are not used: the checksum covers the message alone.
  bool IsChecksumValid(IPv4Address source, IPv4Address destination) override;
  void UpdateChecksum(IPv4Address source, IPv4Address destination) override;
  std::unique_ptr<IP_Payload> Duplicate() override;

  uint8_t type = 0;
  uint8_t code = 0;
  uint16_t checksum = 0;
  uint8_t headerData[4] = {};

private:
  std::unique_ptr<Payload> m_payload;
};

} // namespace PacketReader::IP::ICMP
