// One IPv4 datagram: header fields in host order, addresses as on the wire, the header options
// and the carried payload. Fragments are not reassembled: the flag and offset bytes pass through.
#pragma once

#include "vemux/DEV9/PacketReader/Addresses.h"
#include "vemux/DEV9/PacketReader/IP/IP_Options.h"
#include "vemux/DEV9/PacketReader/IP/IP_Payload.h"
#include "vemux/DEV9/PacketReader/Payload.h"

#include <memory>
#include <vector>

namespace PacketReader::IP {

class IP_Packet : public Payload
{
public:
  static constexpr uint8_t kVersionByte = 0x40;

  // Version 4, header length 20, everything else 0, the protocol the payload's; takes the payload.
  explicit IP_Packet(std::unique_ptr<IP_Payload> payload);
  // Reads a datagram from `available` bytes. A total length above the bytes given is cut to them,
  // with an error unless `quiet`. Null, with an error line, for a version other than 4 and when
  // the header cannot be read within the bytes: fewer than 20 of them, a header length below 20 or
  // above the total length, or an option whose length is below 2 or runs past the header. The
  // payload borrows `bytes`.
  static std::unique_ptr<IP_Packet> Parse(const uint8_t* bytes, int32_t available, bool quiet);

  // Total length; refreshes the header length from the options.
  int32_t ByteLength() override;
  // Refreshes the header checksum and has the payload refresh its own first, over the pseudo-header
  // of the source and PseudoHeaderDestination().
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<Payload> Duplicate() override;

  int32_t HeaderLength() const { return m_headerLength; }
  // More fragments of the datagram follow this one.
  bool MoreFragments() const { return (fragmentBytes[0] & 0x20) != 0; }
  // Where this fragment's data lies in the datagram's, in units of 8 bytes. A fragment whose offset
  // is not 0 carries no header of its protocol: its data continues the fragment before it.
  uint16_t FragmentOffset() const { return static_cast<uint16_t>((fragmentBytes[0] & 0x1F) << 8 | fragmentBytes[1]); }
  IP_Payload* CarriedPayload() { return m_payload.get(); }
  void UpdateHeaderChecksum();
  bool IsHeaderChecksumValid();
  // The destination the transport checksum's pseudo-header names: while a source route is under
  // way, its last address (the final destination); otherwise the destination field.
  IPv4Address PseudoHeaderDestination() const;

  uint8_t typeOfService = 0;
  uint16_t identification = 0;
  uint8_t fragmentBytes[2] = {};
  uint8_t timeToLive = 0;
  uint8_t protocol = 0;
  uint16_t headerChecksum = 0;
  IPv4Address sourceIP;
  IPv4Address destinationIP;
  std::vector<std::unique_ptr<IPOption>> options;

private:
  IP_Packet() = default;
  void RefreshHeaderLength();
  // The header with the given checksum, options and padding included: HeaderLength() bytes.
  void WriteHeader(uint8_t* buffer, int32_t* offset, uint16_t checksum, uint16_t totalLength);
  // The checksum over the header holding `checksum` in its field.
  uint16_t HeaderChecksumWith(uint16_t checksum);

  int32_t m_headerLength = 20;
  std::unique_ptr<IP_Payload> m_payload;
};

} // namespace PacketReader::IP
