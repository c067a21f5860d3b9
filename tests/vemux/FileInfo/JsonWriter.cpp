#include "JsonWriter.h"

#include <fmt/format.h>

namespace {

// The length of the valid UTF-8 sequence at the start of `text` (0 when it is not one).
size_t Utf8SequenceLength(std::string_view text)
{
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length;
  uint32_t code;
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, code = lead & 0x07;
  else
    return 0;
  if (text.size() < length)
    return 0;
  for (size_t i = 1; i < length; i++)
  {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80)
      return 0;
    code = (code << 6) | (byte & 0x3F);
  }
  constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

} // namespace

void JsonWriter::BeginObject()
{
  BeforeValue();
  m_text += '{';
  m_has_member.push_back(false);
}

void JsonWriter::EndObject()
{
  m_text += '}';
  m_has_member.pop_back();
}

void JsonWriter::BeginArray()
{
  BeforeValue();
  m_text += '[';
  m_has_member.push_back(false);
}

void JsonWriter::EndArray()
{
  m_text += ']';
  m_has_member.pop_back();
}

void JsonWriter::Key(std::string_view key)
{
  BeforeValue();
  Quoted(key);
  m_text += ':';
  m_after_key = true;
}

void JsonWriter::String(std::string_view text)
{
  BeforeValue();
  Quoted(text);
}

void JsonWriter::Number(int64_t value)
{
  BeforeValue();
  m_text += std::to_string(value);
}

void JsonWriter::Float(float value)
{
  BeforeValue();
  m_text += fmt::format("{}", value);
}

void JsonWriter::Bool(bool value)
{
  BeforeValue();
  m_text += value ? "true" : "false";
}

void JsonWriter::Null()
{
  BeforeValue();
  m_text += "null";
}

void JsonWriter::BeforeValue()
{
  if (m_after_key)
  {
    m_after_key = false;
    return;
  }
  if (!m_has_member.empty())
  {
    if (m_has_member.back())
      m_text += ',';
    m_has_member.back() = true;
  }
}

void JsonWriter::Quoted(std::string_view text)
{
  m_text += '"';
  while (!text.empty())
  {
    const char c = text[0];
    const size_t length = Utf8SequenceLength(text);
    if (c == '"' || c == '\\')
      m_text += {'\\', c};
    else if (length == 1 && static_cast<unsigned char>(c) >= 0x20)
      m_text += c;
    else if (length > 1)
      m_text.append(text.substr(0, length));
    else
      m_text += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
    text.remove_prefix(length > 0 ? length : 1);
  }
  m_text += '"';
}
