// Reads the little-endian case files that the fixture models write.
#pragma once

#include "BinaryFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

class CaseFile
{
public:
  explicit CaseFile(const std::string& path) : m_data(ReadBinaryFile(path)) {}
  bool Empty() const { return m_data.empty(); }
  std::string Tag() { return Text(4); }
  std::string Text(size_t length)
  {
    std::string text(length, '\0');
    Bytes(text.data(), length);
    return text;
  }
  uint32_t U32() { return Take<uint32_t>(); }
  int32_t S32() { return Take<int32_t>(); }
  uint16_t U16() { return Take<uint16_t>(); }
  std::vector<uint8_t> Bytes(size_t count)
  {
    std::vector<uint8_t> values(count);
    Bytes(values.data(), count);
    return values;
  }
  std::vector<int16_t> S16s(size_t count)
  {
    std::vector<int16_t> values(count);
    Bytes(values.data(), count * 2);
    return values;
  }

private:
  void Bytes(void* destination, size_t count)
  {
    EXPECT_LE(m_pos + count, m_data.size());
    if (m_pos + count <= m_data.size())
      std::memcpy(destination, m_data.data() + m_pos, count);
    m_pos += count;
  }
  template <typename T>
  T Take()
  {
    T value{};
    Bytes(&value, sizeof(T));
    return value;
  }
  std::vector<uint8_t> m_data;
  size_t m_pos = 0;
};
