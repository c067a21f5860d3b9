#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Keeps this thread's code pointer and code base, and puts them back when it goes.
class ScopedCodePosition
{
public:
  ScopedCodePosition();
  ~ScopedCodePosition();
  ScopedCodePosition(const ScopedCodePosition&) = delete;
  ScopedCodePosition& operator=(const ScopedCodePosition&) = delete;

private:
  uint8_t* m_pointer;
  uint8_t* m_base;
};

// An executable buffer that the emitter writes into: the code pointer points at its start while
// the buffer lives, and the code pointer and code base of the thread are restored afterwards.
class CodeBuffer
{
public:
  // Anywhere the system places it, or at `hint` when one is given and free.
  explicit CodeBuffer(size_t size = 1 << 20, uintptr_t hint = 0);
  ~CodeBuffer();
  CodeBuffer(const CodeBuffer&) = delete;
  CodeBuffer& operator=(const CodeBuffer&) = delete;

  uint8_t* Start() const { return m_start; }
  // The bytes written since the start (or since the last Rewind).
  std::vector<uint8_t> Bytes() const;
  size_t Size() const;
  void Rewind();

private:
  ScopedCodePosition m_saved;
  uint8_t* m_start;
  size_t m_capacity;
};

// The bytes one emission writes into a fresh buffer.
template <typename Emit>
std::vector<uint8_t> EmittedBytes(Emit emit)
{
  CodeBuffer buffer(4096);
  emit();
  return buffer.Bytes();
}

// "48 89 c8": lower-case hex bytes separated by spaces.
std::string HexBytes(const std::vector<uint8_t>& bytes);
