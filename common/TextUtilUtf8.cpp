#include "common/TextUtil.h"

namespace TextUtil {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kBadCodePoint = 0xFFFFFFFF;

bool IsContinuation(unsigned char c)
{
  return (c & 0xC0) == 0x80;
}

// The strict form used by the wide conversion: on top of the lead-byte decoding it rejects bad
// continuation bytes, overlong forms, surrogates and values above U+10FFFF. Returns the bytes
// used, or 0 for an invalid sequence.
size_t DecodeStrict(const unsigned char* p, size_t left, uint32_t* code_point)
{
  static constexpr uint32_t kSmallestOfLength[5] = {0, 0, 0x80, 0x800, 0x10000};
  const size_t used = DecodeUtf8(p, left, code_point);
  if (*code_point == kBadCodePoint)
    return 0;
  for (size_t i = 1; i < used; i++)
  {
    if (!IsContinuation(p[i]))
      return 0;
  }
  const uint32_t value = *code_point;
  if (value < kSmallestOfLength[used] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  return used;
}

} // namespace

void AppendUtf8From16(std::string& out, uint16_t code_point)
{
  AppendUtf8(out, code_point);
}

void AppendUtf8(std::string& out, uint32_t code_point)
{
  if (code_point < 0x80)
  {
    out.push_back(static_cast<char>(code_point));
  }
  else if (code_point < 0x800)
  {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
  else if (code_point <= 0xFFFF)
  {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
  else if (code_point <= 0x10FFFF)
  {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
  else
  {
    AppendUtf8(out, kReplacement);
  }
}

size_t DecodeUtf8(const void* bytes, size_t bytes_left, uint32_t* code_point)
{
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  const unsigned char lead = p[0];
  if (lead < 0x80)
  {
    *code_point = lead;
    return 1;
  }
  size_t length = 0;
  uint32_t value = 0;
  if (lead >= 0xC0 && lead <= 0xDF)
    length = 2, value = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, value = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, value = lead & 0x07;
  if (length == 0 || bytes_left < length)
  {
    *code_point = kBadCodePoint;
    return 1;
  }
  for (size_t i = 1; i < length; i++)
    value = (value << 6) | (p[i] & 0x3F);
  *code_point = value;
  return length;
}

size_t DecodeUtf8At(std::string_view text, size_t offset, uint32_t* code_point)
{
  return DecodeUtf8(text.data() + offset, text.size() - offset, code_point);
}

bool Utf8ToWideInto(std::wstring& out, std::string_view text)
{
  out.clear();
  out.reserve(text.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t offset = 0;
  while (offset < text.size())
  {
    uint32_t code_point = kReplacement;
    const size_t used = DecodeStrict(p + offset, text.size() - offset, &code_point);
    out.push_back(static_cast<wchar_t>(used ? code_point : kReplacement));
    offset += used ? used : 1;
  }
  return true;
}

std::wstring Utf8ToWide(std::string_view text)
{
  std::wstring result;
  Utf8ToWideInto(result, text);
  return result;
}

bool WideToUtf8Into(std::string& out, std::wstring_view text)
{
  out.clear();
  out.reserve(text.size());
  for (const wchar_t c : text)
  {
    const uint32_t code_point = static_cast<uint32_t>(c);
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    AppendUtf8(out, surrogate ? kReplacement : code_point);
  }
  return true;
}

std::string WideToUtf8(std::wstring_view text)
{
  std::string result;
  WideToUtf8Into(result, text);
  return result;
}

} // namespace TextUtil
