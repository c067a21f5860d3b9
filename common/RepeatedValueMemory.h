// Memory in whole pages made to read one 8-byte value everywhere without writing it: private
// mappings of a small file that holds the value again and again, so that a page is read from the
// file's pages until it is written, and only then costs a page of its own. Tables of megabytes
// that hold one value almost everywhere cost nothing until used, and making them hold it again
// drops every page written since.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes the whole pages [data, data + bytes) read `value` in every word, whatever they held.
// False when the system cannot map the file; the pages then read zeros and the caller writes the
// value itself.
bool MapRepeatedValue(uint8_t* data, size_t bytes, uint64_t value);

// Such memory of its own.
class RepeatedValueMemory
{
public:
  RepeatedValueMemory() = default;
  ~RepeatedValueMemory() { Release(); }
  RepeatedValueMemory(const RepeatedValueMemory&) = delete;
  RepeatedValueMemory& operator=(const RepeatedValueMemory&) = delete;

  // `bytes` rounded up to whole pages, reading zeros; false when the system refuses.
  bool Allocate(size_t bytes);
  void Release();

  // MapRepeatedValue over the whole memory.
  bool MapValue(uint64_t value);

  uint8_t* data() const { return m_data; }
  size_t size() const { return m_bytes; }

private:
  uint8_t* m_data = nullptr;
  size_t m_bytes = 0;
};
