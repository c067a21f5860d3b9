// Ethernet II frames (destination, source, EtherType; no tag is interpreted and there is no frame
// check sequence): read from a NetPacket with a borrowed payload, built around a payload object,
// or edited in place.
#pragma once

#include "vemux/DEV9/PacketReader/Addresses.h"
#include "vemux/DEV9/PacketReader/Payload.h"

#include <cstdint>
#include <memory>

struct NetPacket;

namespace PacketReader {

class EthernetPacket
{
public:
  static constexpr int32_t kHeaderLength = 14;
  static constexpr uint16_t kTypeIPv4 = 0x0800;
  static constexpr uint16_t kTypeARP = 0x0806;

  // Both addresses and the protocol 0; takes the payload.
  explicit EthernetPacket(std::unique_ptr<Payload> payload);
  // Reads the frame in `packet`; the payload borrows the bytes after the header, so the packet
  // must outlive the object. Null, with an error line, for a frame shorter than the header.
  static std::unique_ptr<EthernetPacket> Parse(const NetPacket& packet);

  Payload* CarriedPayload() { return m_payload.get(); }
  // Writes the frame into `packet` and sets its size. A frame larger than a NetPacket holds is
  // refused with an error line and leaves the packet untouched.
  bool WriteTo(NetPacket* packet);

  MacAddress destinationMAC;
  MacAddress sourceMAC;
  uint16_t protocol = 0;

private:
  std::unique_ptr<Payload> m_payload;
};

// Edits the frame of a NetPacket in place; the packet stays with its owner and must outlive the
// editor.
class EthernetPacketEditor
{
public:
  explicit EthernetPacketEditor(NetPacket* packet);

  void SetDestinationMac(const MacAddress& mac);
  MacAddress GetSourceMac() const;
  void SetSourceMac(const MacAddress& mac);
  uint16_t GetProtocol() const;
  // The frame bytes after the header (none when the frame is shorter than a header).
  PayloadPtrEditor* EditedPayload() { return &m_payload; }

private:
  NetPacket* m_packet;
  PayloadPtrEditor m_payload;
};

} // namespace PacketReader
