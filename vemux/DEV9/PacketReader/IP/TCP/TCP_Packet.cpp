#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Packet.h"

#include "common/Logger.h"
#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Options.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

#include <cstring>

namespace PacketReader::IP::TCP {

namespace {

constexpr int32_t kFixedHeaderLength = 20;
constexpr uint8_t kEndOfOptions = 0;

// The option of `code` and `length` whose data starts at `data`. A known code whose length is not
// its own is kept as an unknown option.
std::unique_ptr<BaseOption> ReadOption(uint8_t code, uint8_t length, const uint8_t* data)
{
  if (code == TCPopMSS::kCode && length == TCPopMSS::kLength)
    return std::make_unique<TCPopMSS>(ReadBigEndian16(data));
  if (code == TCPopWS::kCode && length == TCPopWS::kLength)
    return std::make_unique<TCPopWS>(data[0]);
  if (code == TCPopTS::kCode && length == TCPopTS::kLength)
    return std::make_unique<TCPopTS>(ReadBigEndian32(data), ReadBigEndian32(data + 4));
  LogError("Got Unknown TCP Option %d with len %d", code, length);
  return std::make_unique<IPopUnk>(code, length, data);
}

// Reads the options between the fixed header and the header's end; false when one cannot be
// read within them.
bool ReadOptions(const uint8_t* bytes, int32_t headerLength, std::vector<std::unique_ptr<BaseOption>>* options)
{
  int32_t pos = kFixedHeaderLength;
  while (pos < headerLength)
  {
    const uint8_t code = bytes[pos];
    if (code == kEndOfOptions)
      break;
    if (code == TCPopNOP::kCode)
    {
      options->push_back(std::make_unique<TCPopNOP>());
      pos++;
      continue;
    }
    const int32_t length = pos + 1 < headerLength ? bytes[pos + 1] : 0;
    if (length < 2 || pos + length > headerLength)
    {
      LogError("DEV9: TCP_Packet: Option %d with len %d does not fit the header, dropping", code, length);
      return false;
    }
    options->push_back(ReadOption(code, static_cast<uint8_t>(length), bytes + pos + 2));
    pos += length;
  }
  return true;
}

} // namespace

TCP_Packet::TCP_Packet(std::unique_ptr<Payload> payload) : m_payload(std::move(payload)) {}

std::unique_ptr<TCP_Packet> TCP_Packet::Parse(const uint8_t* bytes, int32_t count)
{
  if (count < kFixedHeaderLength)
  {
    LogError("DEV9: TCP_Packet: Only %d bytes, dropping", count);
    return nullptr;
  }
  const int32_t headerLength = (bytes[12] >> 4) * 4;
  if (headerLength < kFixedHeaderLength || headerLength > count)
  {
    LogError("DEV9: TCP_Packet: Header length %d does not fit %d bytes, dropping", headerLength, count);
    return nullptr;
  }
  auto tcp = std::make_unique<TCP_Packet>(std::make_unique<PayloadPtr>(bytes + headerLength, count - headerLength));
  tcp->sourcePort = ReadBigEndian16(bytes);
  tcp->destinationPort = ReadBigEndian16(bytes + 2);
  tcp->sequenceNumber = ReadBigEndian32(bytes + 4);
  tcp->acknowledgementNumber = ReadBigEndian32(bytes + 8);
  tcp->m_dataOffsetByte = bytes[12];
  tcp->m_headerLength = headerLength;
  tcp->m_flags = bytes[13];
  tcp->windowSize = ReadBigEndian16(bytes + 14);
  tcp->checksum = ReadBigEndian16(bytes + 16);
  tcp->urgentPointer = ReadBigEndian16(bytes + 18);
  if (!ReadOptions(bytes, headerLength, &tcp->options))
    return nullptr;
  return tcp;
}

void TCP_Packet::SetNS(bool value)
{
  m_dataOffsetByte = static_cast<uint8_t>((m_dataOffsetByte & ~0x01) | (value ? 0x01 : 0));
}

void TCP_Packet::SetFlag(uint8_t flag, bool value)
{
  m_flags = static_cast<uint8_t>(value ? m_flags | flag : m_flags & ~flag);
}

void TCP_Packet::RefreshHeaderLength()
{
  int32_t optionBytes = 0;
  for (const std::unique_ptr<BaseOption>& option : options)
    optionBytes += option->ByteLength();
  m_headerLength = kFixedHeaderLength + ((optionBytes + 3) & ~3);
  m_dataOffsetByte = static_cast<uint8_t>((m_headerLength / 4) << 4 | (m_dataOffsetByte & 0x01));
}

int32_t TCP_Packet::ByteLength()
{
  RefreshHeaderLength();
  return m_headerLength + m_payload->ByteLength();
}

void TCP_Packet::Serialize(uint8_t* buffer, int32_t* offset)
{
  // Refreshed here too, so that the padding below never runs backwards after options changed.
  RefreshHeaderLength();
  const int32_t start = *offset;
  WriteBigEndian16(buffer, offset, sourcePort);
  WriteBigEndian16(buffer, offset, destinationPort);
  WriteBigEndian32(buffer, offset, sequenceNumber);
  WriteBigEndian32(buffer, offset, acknowledgementNumber);
  WriteByte(buffer, offset, m_dataOffsetByte);
  WriteByte(buffer, offset, m_flags);
  WriteBigEndian16(buffer, offset, windowSize);
  WriteBigEndian16(buffer, offset, checksum);
  WriteBigEndian16(buffer, offset, urgentPointer);
  for (const std::unique_ptr<BaseOption>& option : options)
    option->Serialize(buffer, offset);
  std::memset(buffer + *offset, 0, static_cast<size_t>(start + m_headerLength - *offset));
  *offset = start + m_headerLength;
  m_payload->Serialize(buffer, offset);
}

bool TCP_Packet::IsChecksumValid(IPv4Address source, IPv4Address destination)
{
  return TransportChecksum(*this, source, destination, true) == 0;
}

void TCP_Packet::UpdateChecksum(IPv4Address source, IPv4Address destination)
{
  checksum = 0;
  checksum = TransportChecksum(*this, source, destination, true);
}

std::unique_ptr<IP_Payload> TCP_Packet::Duplicate()
{
  auto copy = std::make_unique<TCP_Packet>(m_payload->Duplicate());
  copy->sourcePort = sourcePort;
  copy->destinationPort = destinationPort;
  copy->sequenceNumber = sequenceNumber;
  copy->acknowledgementNumber = acknowledgementNumber;
  copy->m_dataOffsetByte = m_dataOffsetByte;
  copy->m_headerLength = m_headerLength;
  copy->m_flags = m_flags;
  copy->windowSize = windowSize;
  copy->checksum = checksum;
  copy->urgentPointer = urgentPointer;
  for (const std::unique_ptr<BaseOption>& option : options)
    copy->options.push_back(option->Duplicate());
  return copy;
}

} // namespace PacketReader::IP::TCP
