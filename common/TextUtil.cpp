#include "common/TextUtil.h"

#include "common/HexDigit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <strings.h>

namespace TextUtil {

namespace {

bool IsSpace(char c)
{
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char LowerChar(char c)
{
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

std::string FormatToString(const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  std::string result = FormatToStringV(format, ap);
  va_end(ap);
  return result;
}

std::string FormatToStringV(const char* format, va_list ap)
{
  va_list ap_copy;
  va_copy(ap_copy, ap);
  const int length = std::vsnprintf(nullptr, 0, format, ap_copy);
  va_end(ap_copy);
  if (length <= 0)
    return {};

  std::string result(static_cast<size_t>(length), '\0');
  va_copy(ap_copy, ap);
  std::vsnprintf(result.data(), result.size() + 1, format, ap_copy);
  va_end(ap_copy);
  return result;
}

bool MatchesWildcard(const char* subject, const char* pattern, bool ignore_case)
{
  const auto same = [ignore_case](char a, char b) { return ignore_case ? LowerChar(a) == LowerChar(b) : a == b; };
  const char* after_star = nullptr; // pattern position just after the most recent '*'
  const char* retry_from = nullptr; // subject position where that '*' last started matching
  while (*subject != '\0')
  {
    if (*pattern == '*')
    {
      if (pattern[1] == '\0')
        return true;
      after_star = ++pattern;
      retry_from = subject;
    }
    else if (*pattern == '?' || (*pattern != '\0' && same(*pattern, *subject)))
    {
      pattern++;
      subject++;
    }
    else if (after_star)
    {
      pattern = after_star;
      subject = ++retry_from;
    }
    else
    {
      return false;
    }
  }
  while (*pattern == '*')
    pattern++;
  return *pattern == '\0';
}

size_t CopyBounded(char* dest, const char* src, size_t size)
{
  return CopyViewBounded(dest, src, size);
}

size_t CopyViewBounded(char* dest, std::string_view src, size_t size)
{
  const size_t count = std::min(src.size(), size - 1);
  std::memcpy(dest, src.data(), count);
  dest[count] = '\0';
  return src.size();
}

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text)
{
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2)
  {
    const int high = HexDigitValue(text[i]);
    if (high < 0)
      return std::nullopt;
    const int low = HexDigitValue(text[i + 1]);
    bytes.push_back(static_cast<uint8_t>(low < 0 ? high : high * 16 + low));
  }
  return bytes;
}

std::optional<bool> ParseBool(std::string_view text)
{
  // Only the text's own length is compared, so a leading part of a word counts as the word; a
  // text longer than the word never matches it.
  const auto matches = [text](std::string_view word) {
    return text.size() <= word.size() && strncasecmp(text.data(), word.data(), text.size()) == 0;
  };
  for (std::string_view word : {"true", "yes", "on", "1", "enabled"})
  {
    if (matches(word))
      return true;
  }
  for (std::string_view word : {"false", "no", "off", "0", "disabled"})
  {
    if (matches(word))
      return false;
  }
  return std::nullopt;
}

std::string ToLowerCopy(std::string_view text)
{
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), LowerChar);
  return result;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
  return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}

std::string_view TrimView(std::string_view text)
{
  size_t start = 0;
  while (start < text.size() && IsSpace(text[start]))
    start++;
  size_t end = text.size();
  while (end > start && IsSpace(text[end - 1]))
    end--;
  return text.substr(start, end - start);
}

void TrimInPlace(std::string& text)
{
  const std::string_view trimmed = TrimView(text);
  const size_t start = static_cast<size_t>(trimmed.data() - text.data());
  text.erase(start + trimmed.size());
  text.erase(0, start);
}

std::vector<std::string_view> SplitTrimmed(std::string_view text, char delimiter, bool skip_empty)
{
  std::vector<std::string_view> parts;
  const auto add = [&](std::string_view part) {
    part = TrimView(part);
    if (!part.empty() || !skip_empty)
      parts.push_back(part);
  };
  size_t start = 0;
  for (size_t pos = text.find(delimiter); pos != std::string_view::npos; pos = text.find(delimiter, start))
  {
    add(text.substr(start, pos - start));
    start = pos + 1;
  }
  if (start < text.size())
    add(text.substr(start));
  return parts;
}

void ReplaceEvery(std::string& text, std::string_view find, std::string_view replacement)
{
  if (text.empty() || text.size() < find.size())
    return;
  for (size_t pos = text.find(find); pos != std::string::npos; pos = text.find(find, pos + replacement.size()))
    text.replace(pos, find.size(), replacement);
}

bool SplitAssignment(std::string_view text, std::string_view* key, std::string_view* value)
{
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos)
  {
    *key = {};
    *value = {};
    return false;
  }
  *key = TrimView(text.substr(0, equals));
  *value = TrimView(text.substr(equals + 1));
  return true;
}

std::string TruncateWithSuffix(std::string_view text, uint32_t max_length, const char* suffix)
{
  const size_t suffix_length = std::strlen(suffix);
  if (text.size() <= max_length || suffix_length > max_length)
    return std::string(text);
  // The cut never splits a character: it backs off to the start of the sequence it falls in.
  size_t keep = max_length - suffix_length;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
    keep--;
  std::string result(text.substr(0, keep));
  result.append(suffix, suffix_length);
  return result;
}

std::string U128BytesToHexText(const unsigned char* bytes16)
{
  uint32_t words[4];
  std::memcpy(words, bytes16, sizeof(words));
  return fmt::format("0x{:08X}.{:08X}.{:08X}.{:08X}", words[0], words[1], words[2], words[3]);
}

} // namespace TextUtil
