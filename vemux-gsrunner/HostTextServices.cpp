#include <cstring>

#include "common/TextUtil.h"
#include "vemux/Host/HostServices.h"

// The library does not translate: every text comes back as it was asked for.
int Host::CopyTranslation(std::string_view /*context*/, std::string_view message, char* buffer, uint32_t room)
{
  if (message.size() > room)
    return -1;
  if (!message.empty())
    std::memcpy(buffer, message.data(), message.size());
  return static_cast<int>(message.size());
}

std::string Host::FormatPluralText(std::string_view /*context*/, std::string_view message,
                                   std::string_view /*disambiguation*/, int count)
{
  std::string text(message);
  // The count is digits and perhaps a minus sign, so a replacement never forms a new "%n".
  TextUtil::ReplaceEvery(text, "%n", std::to_string(count));
  return text;
}

std::optional<uint32_t> Host::KeyNameToCode(std::string_view /*name*/)
{
  return std::nullopt;
}

std::optional<std::string> Host::KeyCodeToName(uint32_t /*code*/)
{
  return std::nullopt;
}
