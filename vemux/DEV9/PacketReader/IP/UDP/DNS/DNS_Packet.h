// DNS messages: the header with its flags, the questions and the answer, authority and additional
// records. The counts are the sizes of the lists.
#pragma once

#include "vemux/DEV9/PacketReader/IP/UDP/DNS/DNS_Classes.h"
#include "vemux/DEV9/PacketReader/Payload.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PacketReader::IP::UDP {
class UDP_Packet;
}

namespace PacketReader::IP::UDP::DNS {

class DNS_Packet : public Payload
{
public:
  static constexpr int32_t kHeaderLength = 12;

  DNS_Packet() = default;
  // Reads a message of `count` bytes. Null, with an error line, when a count, name, pointer or
  // data length leads outside the bytes or a name is malformed (see ReadDnsName).
  static std::unique_ptr<DNS_Packet> Parse(const uint8_t* bytes, int32_t count);

  bool GetQR() const { return m_flags1 & 0x80; }
  void SetQR(bool value) { SetBits(&m_flags1, 0x80, value ? 0x80 : 0); }
  uint8_t GetOpCode() const { return (m_flags1 >> 3) & 0x0F; }
  void SetOpCode(uint8_t value) { SetBits(&m_flags1, 0x78, static_cast<uint8_t>(value << 3)); }
  bool GetAA() const { return m_flags1 & 0x04; }
  void SetAA(bool value) { SetBits(&m_flags1, 0x04, value ? 0x04 : 0); }
  bool GetTC() const { return m_flags1 & 0x02; }
  void SetTC(bool value) { SetBits(&m_flags1, 0x02, value ? 0x02 : 0); }
  bool GetRD() const { return m_flags1 & 0x01; }
  void SetRD(bool value) { SetBits(&m_flags1, 0x01, value ? 0x01 : 0); }
  bool GetRA() const { return m_flags2 & 0x80; }
  void SetRA(bool value) { SetBits(&m_flags2, 0x80, value ? 0x80 : 0); }
  uint8_t GetZ() const { return (m_flags2 >> 6) & 0x01; }
  bool GetAD() const { return m_flags2 & 0x20; }
  void SetAD(bool value) { SetBits(&m_flags2, 0x20, value ? 0x20 : 0); }
  bool GetCD() const { return m_flags2 & 0x10; }
  void SetCD(bool value) { SetBits(&m_flags2, 0x10, value ? 0x10 : 0); }
  uint8_t GetRCode() const { return m_flags2 & 0x0F; }
  void SetRCode(uint8_t value) { SetBits(&m_flags2, 0x0F, value); }

  int32_t ByteLength() override;
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<Payload> Duplicate() override;

  uint16_t id = 0;
  std::vector<DNS_QuestionEntry> questions;
  std::vector<DNS_ResponseEntry> answers;
  std::vector<DNS_ResponseEntry> authorities;
  std::vector<DNS_ResponseEntry> additional;

private:
  static void SetBits(uint8_t* flags, uint8_t mask, uint8_t value)
  {
    *flags = static_cast<uint8_t>((*flags & ~mask) | (value & mask));
  }

  // Header bytes 2 (QR, opcode, AA, TC, RD) and 3 (RA, Z, AD, CD, RCODE).
  uint8_t m_flags1 = 0;
  uint8_t m_flags2 = 0;
};

// Logs the DNS message a UDP datagram carries, field by field.
void LogDnsPacket(UDP_Packet& udp);

} // namespace PacketReader::IP::UDP::DNS
