#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"

#include "common/Logger.h"
#include "vemux/DEV9/PacketReader/Checksum.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

#include <cstring>

namespace PacketReader::IP {

namespace {

constexpr int32_t kFixedHeaderLength = 20;
constexpr uint8_t kEndOfOptions = 0;
constexpr uint8_t kLooseSourceRoute = 131;
constexpr uint8_t kStrictSourceRoute = 137;

// Reads the options between the fixed header and the header's end; false when one cannot be
// read within them.
bool ReadOptions(const uint8_t* bytes, int32_t headerLength, std::vector<std::unique_ptr<IPOption>>* options)
{
  int32_t pos = kFixedHeaderLength;
  while (pos < headerLength)
  {
    const uint8_t code = bytes[pos];
    if (code == kEndOfOptions)
      break;
    if (code == IPopNOP::kCode)
    {
      options->push_back(std::make_unique<IPopNOP>());
      pos++;
      continue;
    }
    const int32_t length = pos + 1 < headerLength ? bytes[pos + 1] : 0;
    if (length < 2 || pos + length > headerLength)
    {
      LogError("DEV9: IP_Packet: Option %d with len %d does not fit the header, dropping", code, length);
      return false;
    }
    if (code == IPopRouterAlert::kCode && length == 4)
    {
      options->push_back(std::make_unique<IPopRouterAlert>(ReadBigEndian16(bytes + pos + 2)));
    }
    else
    {
      LogError("DEV9: IP_Packet: Got Unknown IP Option %d with len %d", code, length);
      options->push_back(std::make_unique<IPopUnk>(code, static_cast<uint8_t>(length), bytes + pos + 2));
    }
    pos += length;
  }
  return true;
}

} // namespace

IP_Packet::IP_Packet(std::unique_ptr<IP_Payload> payload) : protocol(payload->ProtocolNumber()), m_payload(std::move(payload))
{
}

std::unique_ptr<IP_Packet> IP_Packet::Parse(const uint8_t* bytes, int32_t available, bool quiet)
{
  if (available < kFixedHeaderLength)
  {
    LogError("DEV9: IP_Packet: Only %d bytes, dropping", available);
    return nullptr;
  }
  // Another version's header (IPv6 under the IPv4 EtherType) has other fields at these places.
  if (const int version = bytes[0] >> 4; version != kVersionByte >> 4)
  {
    LogError("DEV9: IP_Packet: Version %d, dropping", version);
    return nullptr;
  }
  const int32_t headerLength = (bytes[0] & 0x0F) * 4;
  int32_t totalLength = ReadBigEndian16(bytes + 2);
  if (available < totalLength)
  {
    if (!quiet)
      LogError("DEV9: IP_Packet: Unexpected Length");
    totalLength = available;
  }
  if (headerLength < kFixedHeaderLength || headerLength > totalLength)
  {
    LogError("DEV9: IP_Packet: Header length %d does not fit total length %d, dropping", headerLength, totalLength);
    return nullptr;
  }

  std::unique_ptr<IP_Packet> packet(new IP_Packet());
  packet->m_headerLength = headerLength;
  packet->typeOfService = bytes[1];
  packet->identification = ReadBigEndian16(bytes + 4);
  packet->fragmentBytes[0] = bytes[6];
  packet->fragmentBytes[1] = bytes[7];
  packet->timeToLive = bytes[8];
  packet->protocol = bytes[9];
  packet->headerChecksum = ReadBigEndian16(bytes + 10);
  std::memcpy(packet->sourceIP.bytes.data(), bytes + 12, 4);
  std::memcpy(packet->destinationIP.bytes.data(), bytes + 16, 4);
  if (!ReadOptions(bytes, headerLength, &packet->options))
    return nullptr;
  packet->m_payload = std::make_unique<IP_PayloadPtr>(bytes + headerLength, totalLength - headerLength, packet->protocol);
  return packet;
}

void IP_Packet::RefreshHeaderLength()
{
  int32_t optionBytes = 0;
  for (const std::unique_ptr<IPOption>& option : options)
    optionBytes += option->ByteLength();
  m_headerLength = kFixedHeaderLength + ((optionBytes + 3) & ~3);
}

int32_t IP_Packet::ByteLength()
{
  RefreshHeaderLength();
  return m_headerLength + m_payload->ByteLength();
}

void IP_Packet::WriteHeader(uint8_t* buffer, int32_t* offset, uint16_t checksum, uint16_t totalLength)
{
  const int32_t start = *offset;
  WriteByte(buffer, offset, static_cast<uint8_t>(kVersionByte + m_headerLength / 4));
  WriteByte(buffer, offset, typeOfService);
  WriteBigEndian16(buffer, offset, totalLength);
  WriteBigEndian16(buffer, offset, identification);
  WriteByte(buffer, offset, fragmentBytes[0]);
  WriteByte(buffer, offset, fragmentBytes[1]);
  WriteByte(buffer, offset, timeToLive);
  WriteByte(buffer, offset, protocol);
  WriteBigEndian16(buffer, offset, checksum);
  WriteBytes(buffer, offset, sourceIP.bytes.data(), 4);
  WriteBytes(buffer, offset, destinationIP.bytes.data(), 4);
  for (const std::unique_ptr<IPOption>& option : options)
    option->Serialize(buffer, offset);
  std::memset(buffer + *offset, 0, static_cast<size_t>(start + m_headerLength - *offset));
  *offset = start + m_headerLength;
}

uint16_t IP_Packet::HeaderChecksumWith(uint16_t checksum)
{
  const uint16_t totalLength = static_cast<uint16_t>(ByteLength());
  std::vector<uint8_t> header(static_cast<size_t>(m_headerLength));
  int32_t offset = 0;
  WriteHeader(header.data(), &offset, checksum, totalLength);
  return OnesComplementChecksum(header.data(), m_headerLength);
}

void IP_Packet::UpdateHeaderChecksum()
{
  headerChecksum = HeaderChecksumWith(0);
}

bool IP_Packet::IsHeaderChecksumValid()
{
  return HeaderChecksumWith(headerChecksum) == 0;
}

IPv4Address IP_Packet::PseudoHeaderDestination() const
{
  for (const std::unique_ptr<IPOption>& option : options)
  {
    if (option->OptionCode() != kLooseSourceRoute && option->OptionCode() != kStrictSourceRoute)
      continue;
    const auto* route = dynamic_cast<const IPopUnk*>(option.get());
    if (!route)
      continue;
    // The pointer, then the route's addresses; a pointer past the option's end (its code and
    // length bytes counted) means the route is done and the destination field holds its last hop.
    const std::vector<uint8_t>& data = route->Data();
    const size_t addresses = data.empty() ? 0 : (data.size() - 1) / 4;
    if (addresses == 0 || data[0] > data.size() + 2)
      return destinationIP;
    IPv4Address last;
    std::memcpy(last.bytes.data(), &data[1 + 4 * (addresses - 1)], 4);
    return last;
  }
  return destinationIP;
}

void IP_Packet::Serialize(uint8_t* buffer, int32_t* offset)
{
  UpdateHeaderChecksum();
  m_payload->UpdateChecksum(sourceIP, PseudoHeaderDestination());
  WriteHeader(buffer, offset, headerChecksum, static_cast<uint16_t>(ByteLength()));
  m_payload->Serialize(buffer, offset);
}

std::unique_ptr<Payload> IP_Packet::Duplicate()
{
  std::unique_ptr<IP_Packet> copy(new IP_Packet());
  copy->m_headerLength = m_headerLength;
  copy->typeOfService = typeOfService;
  copy->identification = identification;
  copy->fragmentBytes[0] = fragmentBytes[0];
  copy->fragmentBytes[1] = fragmentBytes[1];
  copy->timeToLive = timeToLive;
  copy->protocol = protocol;
  copy->headerChecksum = headerChecksum;
  copy->sourceIP = sourceIP;
  copy->destinationIP = destinationIP;
  for (const std::unique_ptr<IPOption>& option : options)
    copy->options.emplace_back(static_cast<IPOption*>(option->Duplicate().release()));
  copy->m_payload = m_payload->Duplicate();
  return copy;
}

} // namespace PacketReader::IP
