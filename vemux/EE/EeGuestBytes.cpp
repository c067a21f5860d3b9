#include "vemux/EE/EeGuestBytes.h"

#include "vemux/EE/VtlbAccess.h"

std::string eePeekString(uint32_t address, size_t limit)
{
  std::string text;
  while (text.size() < limit)
  {
    bool valid = false;
    const uint8_t byte = vtlbPeek8(address++, &valid);
    if (!valid || byte == 0)
      break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

uint32_t eePeekBytes(uint32_t address, void* destination, uint32_t count)
{
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i)
  {
    bool valid = false;
    out[i] = vtlbPeek8(address + i, &valid);
    if (!valid)
      return i;
  }
  return count;
}

uint32_t eePokeBytes(uint32_t address, const void* source, uint32_t count)
{
  const uint8_t* in = static_cast<const uint8_t*>(source);
  for (uint32_t i = 0; i < count; ++i)
  {
    if (!vtlbPoke8(address + i, &in[i]))
      return i;
  }
  return count;
}
