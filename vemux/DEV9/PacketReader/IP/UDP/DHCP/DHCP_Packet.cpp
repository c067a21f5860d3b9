#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Packet.h"

#include "common/Logger.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Options.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

#include <cstring>

namespace PacketReader::IP::UDP::DHCP {

namespace {

constexpr int32_t kHardwareAddressOffset = 28;
constexpr int32_t kMagicCookieOffset = 236;
constexpr int32_t kSkippedNamesLength = 192;

IPv4Address AddressAt(const uint8_t* bytes)
{
  IPv4Address address;
  std::memcpy(address.bytes.data(), bytes, 4);
  return address;
}

void ReadOptions(const uint8_t* bytes, int32_t count, std::vector<std::unique_ptr<BaseOption>>* options)
{
  int32_t pos = DHCP_Packet::kFixedLength;
  for (;;)
  {
    if (pos < count && bytes[pos] == DHCPopEND::kCode)
    {
      options->push_back(std::make_unique<DHCPopEND>());
      return;
    }
    if (pos + 1 >= count)
    {
      LogError("DEV9: DHCP_Packet: Unexpected end of packet");
      options->push_back(std::make_unique<DHCPopEND>());
      return;
    }
    const uint8_t code = bytes[pos];
    if (code == DHCPopNOP::kCode)
    {
      options->push_back(std::make_unique<DHCPopNOP>());
      pos++;
      continue;
    }
    const uint8_t length = bytes[pos + 1];
    // An option whose data runs past the bytes is not read.
    const bool whole = pos + 2 + length <= count;
    if (whole)
    {
      if (std::unique_ptr<BaseOption> option = ReadDhcpOption(code, bytes + pos + 2, length))
        options->push_back(std::move(option));
    }
    pos += length + 2;
    if (!whole || pos >= count)
    {
      LogError("DEV9: DHCP_Packet: Unexpected end of packet");
      options->push_back(std::make_unique<DHCPopNOP>());
      return;
    }
  }
}

} // namespace

std::unique_ptr<DHCP_Packet> DHCP_Packet::Parse(const uint8_t* bytes, int32_t count)
{
  if (count < kFixedLength)
  {
    LogError("DEV9: DHCP_Packet: Only %d bytes, dropping", count);
    return nullptr;
  }
  auto dhcp = std::make_unique<DHCP_Packet>();
  dhcp->op = bytes[0];
  dhcp->hardwareType = bytes[1];
  dhcp->hardwareAddressLength = bytes[2];
  dhcp->hops = bytes[3];
  dhcp->transactionID = ReadBigEndian32(bytes + 4);
  dhcp->seconds = ReadBigEndian16(bytes + 8);
  dhcp->flags = ReadBigEndian16(bytes + 10);
  dhcp->clientIP = AddressAt(bytes + 12);
  dhcp->yourIP = AddressAt(bytes + 16);
  dhcp->serverIP = AddressAt(bytes + 20);
  dhcp->gatewayIP = AddressAt(bytes + 24);
  std::memcpy(dhcp->clientHardwareAddress, bytes + kHardwareAddressOffset, 16);
  dhcp->magicCookie = ReadBigEndian32(bytes + kMagicCookieOffset);
  ReadOptions(bytes, count, &dhcp->options);
  return dhcp;
}

int32_t DHCP_Packet::ByteLength()
{
  return maxLength - kHeadersLength;
}

void DHCP_Packet::Serialize(uint8_t* buffer, int32_t* offset)
{
  const int32_t start = *offset;
  WriteByte(buffer, offset, op);
  WriteByte(buffer, offset, hardwareType);
  WriteByte(buffer, offset, hardwareAddressLength);
  WriteByte(buffer, offset, hops);
  WriteBigEndian32(buffer, offset, transactionID);
  WriteBigEndian16(buffer, offset, seconds);
  WriteBigEndian16(buffer, offset, flags);
  for (const IPv4Address* address : {&clientIP, &yourIP, &serverIP, &gatewayIP})
    WriteBytes(buffer, offset, address->bytes.data(), 4);
  WriteBytes(buffer, offset, clientHardwareAddress, 16);
  std::memset(buffer + *offset, 0, kSkippedNamesLength);
  *offset += kSkippedNamesLength;
  WriteBigEndian32(buffer, offset, magicCookie);

  const int32_t messageLength = ByteLength();
  int32_t size = kFixedLength;
  for (const std::unique_ptr<BaseOption>& option : options)
  {
    if (size + option->ByteLength() >= messageLength)
    {
      LogError("DEV9: DHCP_Packet: Oversized DHCP packet not handled");
      WriteByte(buffer, offset, DHCPopEND::kCode);
      break;
    }
    option->Serialize(buffer, offset);
    size += option->ByteLength();
  }
  std::memset(buffer + *offset, 0, static_cast<size_t>(start + messageLength - *offset));
  *offset = start + messageLength;
}

std::unique_ptr<Payload> DHCP_Packet::Duplicate()
{
  auto copy = std::make_unique<DHCP_Packet>();
  copy->op = op;
  copy->hardwareType = hardwareType;
  copy->hardwareAddressLength = hardwareAddressLength;
  copy->hops = hops;
  copy->transactionID = transactionID;
  copy->seconds = seconds;
  copy->flags = flags;
  copy->clientIP = clientIP;
  copy->yourIP = yourIP;
  copy->serverIP = serverIP;
  copy->gatewayIP = gatewayIP;
  std::memcpy(copy->clientHardwareAddress, clientHardwareAddress, 16);
  copy->magicCookie = magicCookie;
  for (const std::unique_ptr<BaseOption>& option : options)
    copy->options.push_back(option->Duplicate());
  copy->maxLength = maxLength;
  return copy;
}

} // namespace PacketReader::IP::UDP::DHCP
