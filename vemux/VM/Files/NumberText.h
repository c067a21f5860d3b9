// Numbers at the start of a text, as the patch texts and the game database write them.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace NumberText {

// As many digits of `base` as lead the text, at least one, within the type (a '-' only for signed
// types); what follows them is ignored.
template <typename T>
std::optional<T> Leading(std::string_view text, int base)
{
  T value;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc())
    return std::nullopt;
  return value;
}

// The whole text as a number of `base`, or nothing.
template <typename T>
std::optional<T> Whole(std::string_view text, int base)
{
  T value;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

} // namespace NumberText
