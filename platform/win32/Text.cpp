// Conversion between UTF-8 and wide text (one wchar_t per code point here). The ANSI code page of
// this platform is UTF-8. Malformed input becomes U+FFFD unless MB_ERR_INVALID_CHARS asks for
// failure, as the system does.

#include "platform/win32/Utf8Text.h"
#include "platform/win32/Win32.h"

#include <cstring>
#include <string>

namespace {

constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr char32_t kReplacement = 0xFFFD;

bool isUtf8(UINT codePage)
{
  return codePage == CP_UTF8 || codePage == CP_ACP;
}

// Decodes one code point at text[i]; false for a malformed sequence (i then moves past one byte).
bool decode(const unsigned char* text, std::size_t size, std::size_t& i, char32_t& out)
{
  const unsigned char lead = text[i];
  int extra = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    out = lead;
    ++i;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return false;
  }
  if (i + static_cast<std::size_t>(extra) >= size) {  // cut off by the end of the text
    ++i;
    return false;
  }
  for (int k = 1; k <= extra; ++k) {
    if ((text[i + k] & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    value = value << 6 | (text[i + k] & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += static_cast<std::size_t>(extra) + 1;
  out = value;
  return true;
}

void encode(char32_t c, std::string& out)
{
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Copies the result out the way both conversions report it: the length needed when there is no
// buffer, the length written, or 0 with ERROR_INSUFFICIENT_BUFFER.
template <class Char>
int deliver(const std::basic_string<Char>& result, Char* out, int capacity)
{
  const int length = static_cast<int>(result.size());
  if (capacity == 0)
    return length;
  if (capacity < length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, result.data(), result.size() * sizeof(Char));
  return length;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int bytes, LPWSTR wide, int wideChars)
{
  if (!isUtf8(codePage) || !text || bytes == 0 || wideChars < 0 || (wideChars > 0 && !wide)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t size = bytes < 0 ? std::strlen(text) + 1 : static_cast<std::size_t>(bytes);
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  std::wstring result;
  for (std::size_t i = 0; i < size;) {
    char32_t c = 0;
    if (!decode(in, size, i, c)) {
      if (flags & MB_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      c = kReplacement;
    }
    result += static_cast<wchar_t>(c);
  }
  return deliver(result, wide, wideChars);
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR wide, int wideChars, LPSTR text, int bytes,
                        LPCCH /*defaultChar*/, BOOL* usedDefault)
{
  if (!isUtf8(codePage) || !wide || wideChars == 0 || bytes < 0 || (bytes > 0 && !text) || usedDefault) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t size = wideChars < 0 ? std::wcslen(wide) + 1 : static_cast<std::size_t>(wideChars);
  std::string result;
  for (std::size_t i = 0; i < size; ++i)
    encode(static_cast<char32_t>(wide[i]), result);
  return deliver(result, text, bytes);
}

namespace win32_internal {

std::string narrow(std::wstring_view text)
{
  if (text.empty())
    return {};
  const int size = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring widen(std::string_view text)
{
  if (text.empty())
    return {};
  const int size = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(wide > 0 ? wide : 0), L'\0');
  if (wide > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), wide);
  return out;
}

}  // namespace win32_internal
