// DHCP messages: the fixed fields (the server host name and boot file name are skipped and written
// as zeros), the options with classes of their own, and the length of the IPv4 datagram the
// message is padded to.
#pragma once

#include "vemux/DEV9/PacketReader/Addresses.h"
#include "vemux/DEV9/PacketReader/IP/IP_Options.h"
#include "vemux/DEV9/PacketReader/Payload.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PacketReader::IP::UDP {
class UDP_Packet;
}

namespace PacketReader::IP::UDP::DHCP {

class DHCP_Packet : public Payload
{
public:
  static constexpr int32_t kFixedLength = 240;
  // The smallest datagram every DHCP client accepts, and the IPv4 and UDP headers around the
  // message within it.
  static constexpr int32_t kMinMaxLength = 576;
  static constexpr int32_t kHeadersLength = 28;

  DHCP_Packet() = default;
  // Reads a message of `count` bytes. Unknown options are logged and left out; an option area
  // that ends without an end option, or an option running past the bytes, is logged and closed.
  // Null, with an error line, when the fixed fields do not fit the bytes.
  static std::unique_ptr<DHCP_Packet> Parse(const uint8_t* bytes, int32_t count);

  // The message is always padded to maxLength - 28 bytes.
  int32_t ByteLength() override;
  // Options that would reach the message's end are left out and the option area closed.
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<Payload> Duplicate() override;

  uint8_t op = 0;
  uint8_t hardwareType = 0;
  uint8_t hardwareAddressLength = 0;
  uint8_t hops = 0;
  uint32_t transactionID = 0;
  uint16_t seconds = 0;
  uint16_t flags = 0;
  IPv4Address clientIP;
  IPv4Address yourIP;
  IPv4Address serverIP;
  IPv4Address gatewayIP;
  uint8_t clientHardwareAddress[16] = {};
  uint32_t magicCookie = 0;
  std::vector<std::unique_ptr<BaseOption>> options;
  // The largest IPv4 datagram that may carry the message; at least 576.
  int32_t maxLength = kMinMaxLength;
};

// Logs the DHCP message a UDP datagram carries, field by field; `hostIP` is the host adapter's
// address.
void LogDhcpPacket(IPv4Address hostIP, UDP_Packet& udp);

} // namespace PacketReader::IP::UDP::DHCP
