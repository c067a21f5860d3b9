#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// String helpers over std::string, views and C strings. All text is UTF-8.
namespace TextUtil {

std::string FormatToString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An empty string on a formatting error or an empty result.
std::string FormatToStringV(const char* format, va_list ap) __attribute__((format(printf, 1, 0)));

// '*' matches any run (also none), '?' exactly one character.
bool MatchesWildcard(const char* subject, const char* pattern, bool ignore_case);

// Copies as much as fits with a terminator (size >= 1); returns the source length, so a result
// not smaller than `size` means the text was cut.
size_t CopyBounded(char* dest, const char* src, size_t size);
size_t CopyViewBounded(char* dest, std::string_view src, size_t size);

// One byte per pair of hexadecimal digits; no value when a pair does not start with one.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);
// The boolean reading of a text: a case-insensitive leading part of "true", "yes", "on", "1" or
// "enabled" is true, of "false", "no", "off", "0" or "disabled" false (true words win, so "o" and
// the empty text are true); anything else, including a text longer than the word, has no value.
std::optional<bool> ParseBool(std::string_view text);

std::string ToLowerCopy(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

std::string_view TrimView(std::string_view text);
void TrimInPlace(std::string& text);
std::vector<std::string_view> SplitTrimmed(std::string_view text, char delimiter, bool skip_empty);
// Replaces each occurrence; replacements are never searched again. `find` must not be empty.
void ReplaceEvery(std::string& text, std::string_view find, std::string_view replacement);
// Splits "key = value" at the first '='; false (both empty) without one.
bool SplitAssignment(std::string_view text, std::string_view* key, std::string_view* value);

void AppendUtf8From16(std::string& out, uint16_t code_point);
// Values above U+10FFFF append U+FFFD.
void AppendUtf8(std::string& out, uint32_t code_point);
// Reads one code point judged by its lead byte alone; 0xFFFFFFFF and 1 byte for a bad lead or
// too few bytes, so a caller always advances.
size_t DecodeUtf8(const void* bytes, size_t bytes_left, uint32_t* code_point);
size_t DecodeUtf8At(std::string_view text, size_t offset, uint32_t* code_point);

// Cuts a text longer than `max_length` bytes to that length, ending with `suffix`; a cut that would
// split a UTF-8 sequence keeps the whole character out, so the result may be a few bytes shorter.
std::string TruncateWithSuffix(std::string_view text, uint32_t max_length, const char* suffix);

// wchar_t is 32 bits here, so the wide forms hold one Unicode code point per element (not UTF-16
// units). Invalid input comes out as U+FFFD; the conversion itself never fails.
std::wstring Utf8ToWide(std::string_view text);
bool Utf8ToWideInto(std::wstring& out, std::string_view text);
std::string WideToUtf8(std::wstring_view text);
bool WideToUtf8Into(std::string& out, std::wstring_view text);

// "0x{:08X}.{:08X}.{:08X}.{:08X}" from the four 32-bit words of 16 bytes in memory order.
std::string U128BytesToHexText(const unsigned char* bytes16);
template <typename T>
std::string U128ToHexText(const T& value)
{
  static_assert(sizeof(T) == 16 && std::is_trivially_copyable_v<T>, "a 128-bit value is expected");
  unsigned char bytes[16];
  std::memcpy(bytes, &value, sizeof(bytes));
  return U128BytesToHexText(bytes);
}

} // namespace TextUtil
