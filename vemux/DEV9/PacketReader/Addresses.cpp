#include "vemux/DEV9/PacketReader/Addresses.h"

#include <fmt/format.h>

std::string IPv4Address::ToString() const
{
  return fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]);
}
