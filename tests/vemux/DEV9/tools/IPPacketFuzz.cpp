// libFuzzer target over the IPv4 reader: every datagram it accepts is written back, copied and
// checked, all within the bytes it was given.
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  using PacketReader::IP::IP_Packet;
  if (size > 65535)
    return 0;
  std::unique_ptr<IP_Packet> ip = IP_Packet::Parse(data, static_cast<int32_t>(size), false);
  if (!ip)
    return 0;
  ip->IsHeaderChecksumValid();
  std::vector<uint8_t> written(static_cast<size_t>(ip->ByteLength()));
  int32_t offset = 0;
  ip->Serialize(written.data(), &offset);
  std::unique_ptr<PacketReader::Payload> copy = ip->Duplicate();
  std::vector<uint8_t> again(static_cast<size_t>(copy->ByteLength()));
  offset = 0;
  copy->Serialize(again.data(), &offset);
  if (again != written)
    __builtin_trap();
  return 0;
}
