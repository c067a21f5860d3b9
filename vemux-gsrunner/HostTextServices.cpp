#include <atomic>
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

namespace {

std::atomic<std::optional<uint32_t> (*)(std::string_view)> s_name_to_code{nullptr};
std::atomic<std::optional<std::string> (*)(uint32_t)> s_code_to_name{nullptr};

} // namespace

std::optional<uint32_t> Host::KeyNameToCode(std::string_view name)
{
  const auto lookup = s_name_to_code.load(std::memory_order_acquire);
  return lookup ? lookup(name) : std::nullopt;
}

std::optional<std::string> Host::KeyCodeToName(uint32_t code)
{
  const auto lookup = s_code_to_name.load(std::memory_order_acquire);
  return lookup ? lookup(code) : std::nullopt;
}

void Host::SetKeyNames(const KeyNames& names)
{
  s_name_to_code.store(names.name_to_code, std::memory_order_release);
  s_code_to_name.store(names.code_to_name, std::memory_order_release);
}
