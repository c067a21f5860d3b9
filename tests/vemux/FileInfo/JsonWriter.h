// A small JSON writer for the file tool: values are written in order, keys before object members.
// Text is written as UTF-8 where it is valid UTF-8; other bytes become \u00XX escapes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter
{
public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view text);
  void Number(int64_t value);
  void Float(float value);
  void Bool(bool value);
  void Null();

  const std::string& Text() const { return m_text; }

private:
  void BeforeValue();
  void Quoted(std::string_view text);

  std::string m_text;
  // Per open container: whether a member was written yet.
  std::vector<bool> m_has_member;
  bool m_after_key = false;
};
