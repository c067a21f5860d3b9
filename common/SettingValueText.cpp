#include "common/SettingValueText.h"

#include "common/TextUtil.h"

#include <fast_float/fast_float.h>

#include <bit>
#include <charconv>
#include <cmath>

namespace SettingValueText {

namespace {

// std::from_chars already follows the integer rule: an optional "-" only for signed types, no
// blanks, stops at the first non-digit, refuses values out of range.
template <typename T>
bool ParseInteger(std::string_view text, T* value)
{
  T parsed;
  const std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (result.ec != std::errc())
    return false;
  *value = parsed;
  return true;
}

template <typename T>
bool ParseFloating(std::string_view text, T* value)
{
  T parsed;
  const fast_float::from_chars_result result =
    fast_float::from_chars(text.data(), text.data() + text.size(), parsed, fast_float::chars_format::general);
  if (result.ec != std::errc())
    return false;
  *value = parsed;
  return true;
}

template <typename Bits>
std::string NaNText(Bits bits, Bits quiet_bit, Bits mantissa_mask, int sign_shift)
{
  const bool negative = (bits >> sign_shift) != 0;
  const Bits mantissa = bits & mantissa_mask;
  if ((mantissa & quiet_bit) == 0)
    return negative ? "-nan(snan)" : "nan(snan)";
  if (!negative)
    return "nan";
  return mantissa == quiet_bit ? "-nan(ind)" : "-nan";
}

template <typename T>
std::string ShortestText(T value)
{
  // Long enough for any shortest double, "-2.2250738585072014e-308" being the longest kind.
  char buffer[32];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

} // namespace

bool ParseInt(std::string_view text, int32_t* value)
{
  return ParseInteger(text, value);
}

bool ParseUInt(std::string_view text, uint32_t* value)
{
  return ParseInteger(text, value);
}

bool ParseFloat(std::string_view text, float* value)
{
  return ParseFloating(text, value);
}

bool ParseDouble(std::string_view text, double* value)
{
  return ParseFloating(text, value);
}

bool ParseBool(std::string_view text, bool* value)
{
  const std::optional<bool> parsed = TextUtil::ParseBool(text);
  if (!parsed.has_value())
    return false;
  *value = *parsed;
  return true;
}

std::string FormatShortest(float value)
{
  if (std::isnan(value))
    return NaNText<uint32_t>(std::bit_cast<uint32_t>(value), 0x400000u, 0x7FFFFFu, 31);
  return ShortestText(value);
}

std::string FormatShortest(double value)
{
  if (std::isnan(value))
    return NaNText<uint64_t>(std::bit_cast<uint64_t>(value), uint64_t(1) << 51, (uint64_t(1) << 52) - 1, 63);
  return ShortestText(value);
}

} // namespace SettingValueText
