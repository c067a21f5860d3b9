// What an IPv4 packet carries: the interface its payloads implement, the plain byte payloads
// for protocols this stack does not parse, and the pseudo-header checksum of the transport
// protocols.
#pragma once

#include "vemux/DEV9/PacketReader/Addresses.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PacketReader::IP {

// A root of its own, not a PacketReader::Payload, though its first two operations mean the same.
class IP_Payload
{
public:
  virtual ~IP_Payload();
  virtual int32_t ByteLength() = 0;
  virtual void Serialize(uint8_t* buffer, int32_t* offset) = 0;
  // The protocol number an IPv4 header carrying this object holds.
  virtual uint8_t ProtocolNumber() = 0;
  // Whether the checksum held in the object is right for these addresses.
  virtual bool IsChecksumValid(IPv4Address source, IPv4Address destination) = 0;
  virtual void UpdateChecksum(IPv4Address source, IPv4Address destination) = 0;
  virtual std::unique_ptr<IP_Payload> Duplicate() = 0;
};

// Owned bytes of an unparsed protocol: no checksum to check or update.
class IP_PayloadData : public IP_Payload
{
public:
  IP_PayloadData(const uint8_t* bytes, int32_t length, uint8_t protocol);

  const uint8_t* Data() const { return m_bytes.data(); }
  int32_t ByteLength() override;
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  uint8_t ProtocolNumber() override { return m_protocol; }
  bool IsChecksumValid(IPv4Address, IPv4Address) override { return false; }
  void UpdateChecksum(IPv4Address, IPv4Address) override {}
  std::unique_ptr<IP_Payload> Duplicate() override;

private:
  std::vector<uint8_t> m_bytes;
  uint8_t m_protocol;
};

// Borrowed bytes of an unparsed protocol; the buffer must outlive it.
class IP_PayloadPtr : public IP_Payload
{
public:
  IP_PayloadPtr(const uint8_t* bytes, int32_t length, uint8_t protocol)
    : m_bytes(bytes), m_length(length), m_protocol(protocol)
  {
  }

  const uint8_t* Data() const { return m_bytes; }
  int32_t ByteLength() override { return m_length; }
  // Bytes that already lie at the write position are neither copied nor counted into *offset.
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  uint8_t ProtocolNumber() override { return m_protocol; }
  bool IsChecksumValid(IPv4Address, IPv4Address) override { return false; }
  void UpdateChecksum(IPv4Address, IPv4Address) override {}
  std::unique_ptr<IP_Payload> Duplicate() override;

private:
  const uint8_t* m_bytes;
  int32_t m_length;
  uint8_t m_protocol;
};

// The checksum of the object serialized behind the pseudo-header of the two addresses, its
// protocol number and its length (ICMP, which has no pseudo-header, passes false). The object is
// serialized as it stands: to compute a checksum to store, zero the field first; over a stored
// checksum that is right, the result is 0.
uint16_t TransportChecksum(IP_Payload& object, IPv4Address source, IPv4Address destination, bool pseudoHeader);

} // namespace PacketReader::IP
