// Reads a case file that a model script wrote at build time: little-endian words and byte blocks
// in order. A read past the end gives zeros and clears Ok(), so a short file fails the checks
// instead of reading out of bounds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

class CaseReader
{
public:
  explicit CaseReader(const char* path)
  {
    if (FILE* file = std::fopen(path, "rb"))
    {
      uint8_t chunk[65536];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        m_bytes.insert(m_bytes.end(), chunk, chunk + n);
      std::fclose(file);
    }
  }
  bool Ok() const { return m_ok; }
  uint32_t Word()
  {
    uint32_t v = 0;
    Bytes(&v, 4);
    return v;
  }
  void Bytes(void* out, size_t n)
  {
    if (n == 0)
      return;
    if (m_pos + n > m_bytes.size())
    {
      m_ok = false;
      std::memset(out, 0, n);
      return;
    }
    std::memcpy(out, m_bytes.data() + m_pos, n);
    m_pos += n;
  }
  std::vector<uint8_t> Block(size_t n)
  {
    std::vector<uint8_t> v(m_ok && m_pos + n <= m_bytes.size() ? n : 0);
    Bytes(v.data(), v.size());
    m_ok = m_ok && v.size() == n;
    return v;
  }

private:
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
  bool m_ok = true;
};
