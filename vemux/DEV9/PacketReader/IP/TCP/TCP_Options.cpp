#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Options.h"

#include "vemux/DEV9/PacketReader/NetBytes.h"

namespace PacketReader::IP::TCP {

void TCPopNOP::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, kCode);
}

std::unique_ptr<BaseOption> TCPopNOP::Duplicate()
{
  return std::make_unique<TCPopNOP>();
}

void TCPopMSS::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, kCode);
  WriteByte(buffer, offset, kLength);
  WriteBigEndian16(buffer, offset, maxSegmentSize);
}

std::unique_ptr<BaseOption> TCPopMSS::Duplicate()
{
  return std::make_unique<TCPopMSS>(maxSegmentSize);
}

void TCPopWS::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, kCode);
  WriteByte(buffer, offset, kLength);
  WriteByte(buffer, offset, windowScale);
}

std::unique_ptr<BaseOption> TCPopWS::Duplicate()
{
  return std::make_unique<TCPopWS>(windowScale);
}

void TCPopTS::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, kCode);
  WriteByte(buffer, offset, kLength);
  WriteBigEndian32(buffer, offset, senderTimeStamp);
  WriteBigEndian32(buffer, offset, echoTimeStamp);
}

std::unique_ptr<BaseOption> TCPopTS::Duplicate()
{
  return std::make_unique<TCPopTS>(senderTimeStamp, echoTimeStamp);
}

} // namespace PacketReader::IP::TCP
