// TCP segments: the header fields, the options and the data as a payload.
#pragma once

#include "vemux/DEV9/PacketReader/IP/IP_Options.h"
#include "vemux/DEV9/PacketReader/IP/IP_Payload.h"
#include "vemux/DEV9/PacketReader/Payload.h"

#include <memory>
#include <vector>

namespace PacketReader::IP::TCP {

class TCP_Packet : public IP_Payload
{
public:
  static constexpr uint8_t kProtocol = 6;

  // Header length 20, no flags, no options; takes the payload. The caller sets the ports, the
  // sequence and acknowledgement numbers and the window.
  explicit TCP_Packet(std::unique_ptr<Payload> payload);
  // Reads a segment; its data borrows `bytes`. Null, with an error line, when the header cannot
  // be read within the bytes: fewer than 20 of them, a header length below 20 or above the bytes,
  // or an option whose length is below 2 or runs past the header.
  static std::unique_ptr<TCP_Packet> Parse(const uint8_t* bytes, int32_t count);

  Payload* CarriedPayload() { return m_payload.get(); }
  // The header length as last refreshed or read, options and padding included.
  int32_t HeaderLength() const { return m_headerLength; }

  bool GetNS() const { return m_dataOffsetByte & 0x01; }
  void SetNS(bool value);
  bool GetCWR() const { return m_flags & kCWR; }
  void SetCWR(bool value) { SetFlag(kCWR, value); }
  bool GetECE() const { return m_flags & kECE; }
  void SetECE(bool value) { SetFlag(kECE, value); }
  bool GetURG() const { return m_flags & kURG; }
  void SetURG(bool value) { SetFlag(kURG, value); }
  bool GetACK() const { return m_flags & kACK; }
  void SetACK(bool value) { SetFlag(kACK, value); }
  bool GetPSH() const { return m_flags & kPSH; }
  void SetPSH(bool value) { SetFlag(kPSH, value); }
  bool GetRST() const { return m_flags & kRST; }
  void SetRST(bool value) { SetFlag(kRST, value); }
  bool GetSYN() const { return m_flags & kSYN; }
  void SetSYN(bool value) { SetFlag(kSYN, value); }
  bool GetFIN() const { return m_flags & kFIN; }
  void SetFIN(bool value) { SetFlag(kFIN, value); }
  // Header byte 12 (data offset in the high nibble, NS in bit 0) and byte 13 (the flags).
  uint8_t DataOffsetByte() const { return m_dataOffsetByte; }
  uint8_t FlagsByte() const { return m_flags; }

  // Refreshes the header length from the options; the data offset keeps only NS besides it.
  int32_t ByteLength() override;
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  uint8_t ProtocolNumber() override { return kProtocol; }
  bool IsChecksumValid(IPv4Address source, IPv4Address destination) override;
  void UpdateChecksum(IPv4Address source, IPv4Address destination) override;
  std::unique_ptr<IP_Payload> Duplicate() override;

  uint16_t sourcePort = 0;
  uint16_t destinationPort = 0;
  uint32_t sequenceNumber = 0;
  uint32_t acknowledgementNumber = 0;
  uint16_t windowSize = 0;
  uint16_t checksum = 0;
  uint16_t urgentPointer = 0;
  std::vector<std::unique_ptr<BaseOption>> options;

private:
  static constexpr uint8_t kCWR = 0x80, kECE = 0x40, kURG = 0x20, kACK = 0x10, kPSH = 0x08, kRST = 0x04,
                           kSYN = 0x02, kFIN = 0x01;

  void SetFlag(uint8_t flag, bool value);
  void RefreshHeaderLength();

  uint8_t m_dataOffsetByte = 0;
  int32_t m_headerLength = 20;
  uint8_t m_flags = 0;
  std::unique_ptr<Payload> m_payload;
};

} // namespace PacketReader::IP::TCP
