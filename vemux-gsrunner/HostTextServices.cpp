#include "vemux/Host.h"

#include <cstring>

// The library does not translate: every text comes back as it was asked for.
int Host::CopyTranslation(std::string_view /*context*/, std::string_view message, char* buffer, uint32_t room)
{
  if (message.size() > room)
    return -1;
  if (!message.empty())
    std::memcpy(buffer, message.data(), message.size());
  return static_cast<int>(message.size());
}
