#include "vemux-gsrunner/BridgeEnvironment.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

const char* BridgeEnvText(const char* name)
{
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

bool BridgeEnvFlag(const char* name)
{
  const char* value = BridgeEnvText(name);
  return value && value[0] != '0';
}

bool BridgeEnvFlagDefaultOn(const char* name)
{
  const char* value = BridgeEnvText(name);
  return !value || value[0] != '0';
}

std::optional<int64_t> ParseBridgeDecimal(const char* text, int64_t min, int64_t max)
{
  if (!text || !*text)
    return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  // No digits leaves `end` at the start, so the text counts as left over.
  if (end == text || *end != '\0' || errno == ERANGE || value < min || value > max)
    return std::nullopt;
  return value;
}

std::optional<bool> ParseBridgeZeroOne(const char* text)
{
  if (!text || !text[0] || text[1] != '\0' || (text[0] != '0' && text[0] != '1'))
    return std::nullopt;
  return text[0] == '1';
}

std::optional<uint32_t> ParseBridgeDigit(const char* text, char min, char max)
{
  if (!text || !text[0] || text[1] != '\0' || text[0] < min || text[0] > max)
    return std::nullopt;
  return static_cast<uint32_t>(text[0] - '0');
}

void PrintBridgeLine(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}
